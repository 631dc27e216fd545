#include "batch/edition_record.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "base/record_lines.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

constexpr std::string_view magic = "pagiro-edition";
constexpr std::string_view version = "3";
constexpr std::string_view firstVersion = "1";  // no outputs
constexpr std::string_view secondVersion = "2";  // no edition PDF, no texts
// A record names at most every page of one section, its image and its text, and two PDFs.
constexpr RecordLimits limits{maxEditionRecordBytes, 3 * maxPagesPerSection + 16, 3};

// The pages of a list line named key, each of them in known; the line is
// taken (i moves on) only when its key matches.
bool readPageList(const std::vector<RecordLine>& lines, std::size_t& i, std::string_view key,
                  const std::set<int>& known, std::vector<int>& pages, bool& damaged) {
    if (i >= lines.size() || lines[i].size() != 2 || lines[i][0] != key) return false;
    const auto list = parsePageList(lines[i][1]);
    if (!list || !std::all_of(list->begin(), list->end(), [&](int page) { return known.contains(page); })) {
        damaged = true;
        return false;
    }
    pages = *list;
    ++i;
    return true;
}

// Lines "key N", each page in known and named once.
bool readPageLines(const std::vector<RecordLine>& lines, std::size_t& i, std::string_view key,
                   const std::set<int>& known, std::set<int>& pages) {
    for (; i < lines.size() && lines[i].size() == 2 && lines[i][0] == key; ++i) {
        const std::optional<int> page = recordNumber(lines[i][1], 1, maxRecordPage);
        if (!page || !known.contains(*page) || !pages.insert(*page).second) return false;
    }
    return true;
}

}  // namespace

std::optional<EditionRecord> readEditionRecord(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > maxEditionRecordBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
    return parseEditionRecord(text);
}

bool EditionRecord::holds(const Edition& edition, const Section& section) const {
    return publication == edition.publication && date == edition.date && code == section.code &&
           name == section.name;
}

EditionRecord recordFor(const Edition& edition, const Section& section) {
    return EditionRecord{edition.publication, edition.date, section.code, section.name, {}, {}, {}, {}, {}};
}

std::optional<std::string> formatEditionRecord(const EditionRecord& record) {
    std::vector<RecordLine> lines{
        {std::string(magic), std::string(version)},
        {"publication", record.publication},
        {"date", record.date},
        {"code", record.code},
        {"name", record.name},
    };
    for (const auto& [page, address] : record.tileAddresses) lines.push_back({"page", std::to_string(page), address});
    for (const int page : record.pageImages) lines.push_back({"image", std::to_string(page)});
    if (!record.sectionPdf.empty()) lines.push_back({"pdf", formatPageList(record.sectionPdf)});
    if (!record.editionPdf.empty()) lines.push_back({"edition-pdf", formatPageList(record.editionPdf)});
    for (const int page : record.texts) lines.push_back({"text", std::to_string(page)});
    std::string text = formatRecordLines(lines);
    if (text.size() > limits.maxBytes || lines.size() > limits.maxLines) return std::nullopt;
    return text;
}

std::optional<EditionRecord> parseEditionRecord(std::string_view text) {
    const auto lines = parseRecordLines(text, limits);
    if (!lines || lines->size() < 5) return std::nullopt;
    const RecordLine& head = (*lines)[0];
    if (head.size() != 2 || head[0] != magic ||
        (head[1] != version && head[1] != secondVersion && head[1] != firstVersion)) {
        return std::nullopt;
    }
    const bool withOutputs = head[1] != firstVersion;
    const bool withEditionOutputs = head[1] == version;
    EditionRecord record;
    const std::pair<const char*, std::string*> fields[] = {
        {"publication", &record.publication}, {"date", &record.date}, {"code", &record.code}, {"name", &record.name}};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const RecordLine& line = (*lines)[i + 1];
        if (line.size() != 2 || line[0] != fields[i].first) return std::nullopt;
        *fields[i].second = line[1];
    }
    // Pages first, then the images, the PDFs and the texts: each names only
    // pages named before it (a PDF or a text only pages whose image is written).
    std::size_t i = 5;
    std::set<int> pages;
    for (; i < lines->size() && (*lines)[i].size() == 3 && (*lines)[i][0] == "page"; ++i) {
        const RecordLine& line = (*lines)[i];
        const std::optional<int> page = recordNumber(line[1], 1, maxRecordPage);
        if (!page || !record.tileAddresses.emplace(*page, line[2]).second) return std::nullopt;
        pages.insert(*page);
    }
    if (withOutputs) {
        bool damaged = false;
        if (!readPageLines(*lines, i, "image", pages, record.pageImages)) return std::nullopt;
        readPageList(*lines, i, "pdf", record.pageImages, record.sectionPdf, damaged);
        if (withEditionOutputs && !damaged) {
            readPageList(*lines, i, "edition-pdf", record.pageImages, record.editionPdf, damaged);
            if (!readPageLines(*lines, i, "text", record.pageImages, record.texts)) return std::nullopt;
        }
        if (damaged) return std::nullopt;
    }
    if (i != lines->size()) return std::nullopt;
    return record;
}

}  // namespace pagiro
