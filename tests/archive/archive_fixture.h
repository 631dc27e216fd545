#pragma once
// Save folders made by hand, the way a run leaves them: a section folder with
// its edition record, the page images and texts the record vouches for.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "batch/edition_record.h"
#include "batch/output_layout.h"

namespace pagiro::test {

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A record of pages first..last, each with its tile address "/tiles/<date>/<code>00<page>_".
inline EditionRecord recordOf(const std::string& publication, const std::string& date, const std::string& code,
                              const std::string& name, int first, int last) {
    EditionRecord record;
    record.publication = publication;
    record.date = date;
    record.code = code;
    record.name = name;
    for (int page = first; page <= last; ++page) {
        record.tileAddresses[page] = "/tiles/" + date + "/" + code + (page < 10 ? "00" : "0") + std::to_string(page) + "_";
    }
    return record;
}

// The section folder name under save, its record written, and for every
// page the record vouches for, an image of imageBytes and (with texts) its text.
inline std::filesystem::path writeSection(const std::filesystem::path& save, const std::string& folderName,
                                          const EditionRecord& record,
                                          const std::map<int, std::string>& texts = {},
                                          const std::string& imageBytes = "png") {
    const std::filesystem::path folder = save / folderName;
    std::filesystem::create_directories(folder);
    const OutputLayout layout(save);
    writeFile(OutputLayout::recordFile(folder), *formatEditionRecord(record));
    for (const int page : record.pageImages) writeFile(layout.pageImage({folder, page}), imageBytes);
    for (const int page : record.texts) {
        const auto text = texts.find(page);
        writeFile(layout.pageText({folder, page}), text == texts.end() ? "" : text->second);
    }
    if (!record.sectionPdf.empty()) writeFile(layout.sectionPdf(folder), "%PDF");
    return folder;
}

// A folder of its own under the system's temporary folder, gone with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("pagiro-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace pagiro::test
