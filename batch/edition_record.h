#pragma once
// What a section folder holds, written inside it: the edition (publication
// and date), the section (code and name), each page's tile address, and the
// outputs made from them (the page images, the section PDF and the pages it
// was made from, the pages it gave the whole paper's PDF, the pages' texts). A file in the folder, or beside it, counts as done only for
// the edition, the tile address and the pages its record names; the record is
// read back as outside input.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/section.h"

namespace pagiro {

struct EditionRecord {
    std::string publication;
    std::string date;
    std::string code;
    std::string name;
    std::map<int, std::string> tileAddresses;  // by page: the tile prefix its document gave
    std::set<int> pageImages;                  // pages whose image was written from their recorded tiles
    std::vector<int> sectionPdf;               // the pages, in order, the section PDF was written from; empty: none
    std::vector<int> editionPdf;               // this section's pages, in order, in the whole paper's PDF; empty: none
    std::set<int> texts;                       // pages whose recognised text was written from their image
    std::set<int> words;                       // of those, the pages whose words file was written with it
    // The pages whose texts each PDF carries as its text layer.
    std::set<int> sectionPdfTexts;
    std::set<int> editionPdfTexts;
    // Lines this program does not know (a newer program's outputs), kept as
    // they were and written back, so that such a record still reads as this
    // edition's and nothing is moved aside for them.
    std::vector<std::vector<std::string>> otherLines;

    // The same edition of the same section.
    bool holds(const Edition& edition, const Section& section) const;
    bool operator==(const EditionRecord&) const = default;
};

EditionRecord recordFor(const Edition& edition, const Section& section);

// The largest record the reader takes; the writer refuses to write more.
inline constexpr std::size_t maxEditionRecordBytes = 8 * 1024 * 1024;

// Nothing when the record would be larger than the reader takes.
std::optional<std::string> formatEditionRecord(const EditionRecord& record);
// Nothing for anything but a whole record of this program's making (or a
// newer version of it). A record of the first version (no outputs) reads as
// one that vouches for no output.
std::optional<EditionRecord> parseEditionRecord(std::string_view text);
// The record in file, when it is a plain file this program can read; one that
// is a link, too large or damaged is no record.
std::optional<EditionRecord> readEditionRecord(const std::filesystem::path& file);

}  // namespace pagiro
