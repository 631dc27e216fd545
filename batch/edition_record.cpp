#include "batch/edition_record.h"

#include "base/record_lines.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

constexpr std::string_view magic = "pagiro-edition";
constexpr std::string_view version = "1";
// A record names at most every page of one section.
constexpr RecordLimits limits{64 * 1024, maxPagesPerSection + 8, 3};

}  // namespace

bool EditionRecord::holds(const Edition& edition, const Section& section) const {
    return publication == edition.publication && date == edition.date && code == section.code &&
           name == section.name;
}

EditionRecord recordFor(const Edition& edition, const Section& section) {
    return EditionRecord{edition.publication, edition.date, section.code, section.name, {}};
}

std::string formatEditionRecord(const EditionRecord& record) {
    std::vector<RecordLine> lines{
        {std::string(magic), std::string(version)},
        {"publication", record.publication},
        {"date", record.date},
        {"code", record.code},
        {"name", record.name},
    };
    for (const auto& [page, address] : record.tileAddresses) lines.push_back({"page", std::to_string(page), address});
    return formatRecordLines(lines);
}

std::optional<EditionRecord> parseEditionRecord(std::string_view text) {
    const auto lines = parseRecordLines(text, limits);
    if (!lines || lines->size() < 5) return std::nullopt;
    if ((*lines)[0] != RecordLine{std::string(magic), std::string(version)}) return std::nullopt;
    EditionRecord record;
    const std::pair<const char*, std::string*> fields[] = {
        {"publication", &record.publication}, {"date", &record.date}, {"code", &record.code}, {"name", &record.name}};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const RecordLine& line = (*lines)[i + 1];
        if (line.size() != 2 || line[0] != fields[i].first) return std::nullopt;
        *fields[i].second = line[1];
    }
    for (std::size_t i = 5; i < lines->size(); ++i) {
        const RecordLine& line = (*lines)[i];
        if (line.size() != 3 || line[0] != "page") return std::nullopt;
        const std::optional<int> page = recordNumber(line[1], 1, maxRecordPage);
        if (!page || !record.tileAddresses.emplace(*page, line[2]).second) return std::nullopt;
    }
    return record;
}

}  // namespace pagiro
