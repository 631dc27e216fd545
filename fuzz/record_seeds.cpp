// Writes the seeds of the record targets (record_lines, edition_record,
// session) into the corpus folder given: what the program itself writes for
// an edition of the sample site. fuzz/make-corpus runs it.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/session.h"
#include "base/record_lines.h"
#include "batch/edition_record.h"

namespace {

using namespace pagiro;

// Makes the parent folder first so each target's subfolder exists; binary mode keeps the text byte
// for byte.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The name holds '%', a tab, a slash and "..", so the seed carries characters the record format
// has to keep intact.
EditionRecord sampleRecord() {
    Section section;
    section.code = "A";
    section.name = "要闻 %\t/..";
    EditionRecord record = recordFor(Edition{"tsn", "20261212"}, section);
    for (const int page : {1, 2, 12}) {
        // Pads to three digits: page 2 gives "002" and page 12 gives "012", so the addresses end
        // in "A002_" and "A012_".
        const std::string number = (page < 10 ? "00" : "0") + std::to_string(page);
        record.tileAddresses[page] = "http://127.0.0.1:18377/tiles/tsn/20261212/A" + number + "_";
    }
    // Only pages 1 and 2 have outputs, so page 12 has a tile address but nothing made from it.
    record.pageImages = {1, 2};
    record.sectionPdf = {1, 2};
    return record;
}

// One batch, one section and one page whose three tiles are paused, failed and finished; the
// failure message holds a newline.
Session sampleSession() {
    Session session;
    session.saveFolder = "/papers/tsn";
    Section batch{"1", "B", "国际 %\t/..", "B001", "B008", "_self", "main"};
    session.batches.push_back(SessionBatch{"http://127.0.0.1:18377", Batch{Edition{"tsn", "20261212"}, batch, 5}});
    const Edition edition{"tsn", "20261212"};
    session.sections.push_back(SessionSection{"/papers/tsn/20261212/A 要闻", "要闻", {1, 2, 3}, edition, "A"});
    const std::string tiles = "http://127.0.0.1:18377/tiles/tsn/20261212/A002_";
    SessionPage page{PageKey{"/papers/tsn/20261212/A 要闻", 2}, "要闻", {}, edition, "A", tiles};
    page.tiles.push_back(SessionTile{0, 0, tiles + "01.png", TaskState::paused, 100, 4000, {}});
    page.tiles.push_back(SessionTile{5, 6, tiles + "42.png", TaskState::failed, 0, -1,
                                     Failure{Cause::httpStatus, "404\nNot Found"}});
    page.tiles.push_back(SessionTile{1, 2, tiles + "10.png", TaskState::finished, 3000, 3000, {}});
    session.pages.push_back(page);
    return session;
}

}  // namespace

int main(int argc, char** argv) {
    // Exits with 2 when the corpus folder is not the one argument.
    if (argc != 2) {
        std::cerr << "usage: fuzz_record_seeds CORPUS\n";
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    // value() throws if the writer refuses the sample, so no empty seed is written.
    const std::string record = formatEditionRecord(sampleRecord()).value();
    const std::string session = formatSession(sampleSession()).value();
    write(corpus / "edition_record/record", record);
    write(corpus / "session/session", session);
    write(corpus / "session/empty", formatSession(Session{}).value());
    // The same two texts also seed the record_lines target, so its reader starts from real records
    // of both kinds.
    write(corpus / "record_lines/record", record);
    write(corpus / "record_lines/session", session);
    return 0;
}
