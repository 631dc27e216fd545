/*
 * Turns an EditionRecord into record text and back, and reads one from disk. formatEditionRecord
 * writes a head, the four identity lines, the page lines and then the output lines.
 * parseEditionRecord requires that same head and page order, then reads the outputs in tiers so
 * that each names only pages the tier before vouches for: page lines, then images, then texts,
 * then words and PDF text layers. Both directions use the same limits, so a record the writer
 * accepts fits the reader.
 */
#include "batch/edition_record.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "base/record_lines.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

constexpr std::string_view magic = "pagiro-edition";
constexpr int version = 4;
constexpr int firstVersion = 1;  // no outputs
// A record names at most every page of one section, its outputs, and the
// lines of a newer program's kinds.
constexpr RecordLimits limits{maxEditionRecordBytes, 8 * maxPagesPerSection + 64, 16};

// The lines of the outputs this program knows; any other key is kept as it is.
enum class Line { image, text, words, pdf, editionPdf, pdfText, editionPdfText, other };

// Maps a line's first field to its kind by a linear scan of the seven known keys; the line must
// not be empty, since its first field is read unchecked.
Line lineOf(const RecordLine& line) {
    static constexpr std::pair<std::string_view, Line> known[] = {
        {"image", Line::image},   {"text", Line::text}, {"words", Line::words},         {"pdf", Line::pdf},
        {"edition-pdf", Line::editionPdf}, {"pdf-text", Line::pdfText}, {"edition-pdf-text", Line::editionPdfText}};
    for (const auto& [key, kind] : known) {
        if (line[0] == key) return kind;
    }
    return Line::other;
}

// "key N": a page in known, named once.
bool readPage(const RecordLine& line, const std::set<int>& known, std::set<int>& pages) {
    // A line with a missing number or extra fields is refused before its number is read.
    if (line.size() != 2) return false;
    const std::optional<int> page = recordNumber(line[1], 1, maxRecordPage);
    // Refused when the number is out of range, names a page outside known, or is already in pages:
    // insert reports a duplicate through its second member.
    return page && known.contains(*page) && pages.insert(*page).second;
}

// "key N,N,...": each page in known; the line given once.
bool readList(const RecordLine& line, const std::set<int>& known, std::vector<int>& pages) {
    // A non-empty target means the same key came before, so a second line with that key is
    // refused.
    if (line.size() != 2 || !pages.empty()) return false;
    const auto list = parsePageList(line[1]);
    if (!list || !std::all_of(list->begin(), list->end(), [&](int page) { return known.contains(page); })) {
        return false;
    }
    pages = *list;
    return true;
}

// Like readList but into a set; the list goes into a local vector first, so a refused line leaves
// pages untouched.
bool readSet(const RecordLine& line, const std::set<int>& known, std::set<int>& pages) {
    std::vector<int> list;
    if (!pages.empty() || !readList(line, known, list)) return false;
    pages.insert(list.begin(), list.end());
    return true;
}

}  // namespace

std::optional<EditionRecord> readEditionRecord(const std::filesystem::path& file) {
    std::error_code error;
    // A link, a directory or a path whose status cannot be read has no regular type and is no
    // record.
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::regular) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // The size is checked before allocating, so an oversized file is never read into memory.
    if (error || size > maxEditionRecordBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A short read, as when the file shrinks after its size was taken, is refused.
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
    return parseEditionRecord(text);
}

// Compares identity only; pages and outputs take no part.
bool EditionRecord::holds(const Edition& edition, const Section& section) const {
    return publication == edition.publication && date == edition.date && code == section.code &&
           name == section.name;
}

// Identity fields only: no pages and no outputs vouched for.
EditionRecord recordFor(const Edition& edition, const Section& section) {
    EditionRecord record;
    record.publication = edition.publication;
    record.date = edition.date;
    record.code = section.code;
    record.name = section.name;
    return record;
}

std::optional<std::string> formatEditionRecord(const EditionRecord& record) {
    std::vector<RecordLine> lines{
        {std::string(magic), std::to_string(version)},
        {"publication", record.publication},
        {"date", record.date},
        {"code", record.code},
        {"name", record.name},
    };
    // Page lines come first, in page order from the map, as the parser requires; each carries its
    // tile address as a third field.
    for (const auto& [page, address] : record.tileAddresses) lines.push_back({"page", std::to_string(page), address});
    for (const int page : record.pageImages) lines.push_back({"image", std::to_string(page)});
    if (!record.sectionPdf.empty()) lines.push_back({"pdf", formatPageList(record.sectionPdf)});
    if (!record.editionPdf.empty()) lines.push_back({"edition-pdf", formatPageList(record.editionPdf)});
    for (const int page : record.texts) lines.push_back({"text", std::to_string(page)});
    for (const int page : record.words) lines.push_back({"words", std::to_string(page)});
    const auto pageSet = [&](std::string_view key, const std::set<int>& pages) {
        if (!pages.empty()) lines.push_back({std::string(key), formatPageList({pages.begin(), pages.end()})});
    };
    pageSet("pdf-text", record.sectionPdfTexts);
    pageSet("edition-pdf-text", record.editionPdfTexts);
    // Unknown lines go last; the parser accepts output lines in any order after the pages.
    for (const auto& line : record.otherLines) lines.push_back(line);
    std::string text = formatRecordLines(lines);
    // Checked after formatting against the reader's own limits, so nothing is written that
    // parseEditionRecord would refuse.
    if (text.size() > limits.maxBytes || lines.size() > limits.maxLines) return std::nullopt;
    return text;
}

std::optional<EditionRecord> parseEditionRecord(std::string_view text) {
    const auto lines = parseRecordLines(text, limits);
    // The head plus the four identity lines make five, the least a record can have.
    if (!lines || lines->size() < 5) return std::nullopt;
    const RecordLine& head = (*lines)[0];
    if (head.size() != 2 || head[0] != magic) return std::nullopt;
    // A newer program's record is read for what this one knows of it.
    const std::optional<int> made = recordNumber(head[1], firstVersion, 1'000'000);
    // Any version from the first up to one million is read; a newer one is read for the keys this
    // program knows, the rest kept in otherLines.
    if (!made) return std::nullopt;
    EditionRecord record;
    // The identity lines must follow the head in exactly this order, each with one value.
    const std::pair<const char*, std::string*> fields[] = {
        {"publication", &record.publication}, {"date", &record.date}, {"code", &record.code}, {"name", &record.name}};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const RecordLine& line = (*lines)[i + 1];
        if (line.size() != 2 || line[0] != fields[i].first) return std::nullopt;
        *fields[i].second = line[1];
    }
    // Pages first; then the outputs, each naming only pages named before it
    // (a PDF or a text only pages whose image is written, a text layer only
    // pages whose text is).
    std::size_t i = 5;
    // The page numbers given by page lines; image lines may name only these.
    std::set<int> pages;
    // The page run ends at the first line that is not a three-field page line; a page line met
    // later is refused below.
    for (; i < lines->size() && (*lines)[i].size() == 3 && (*lines)[i][0] == "page"; ++i) {
        const RecordLine& line = (*lines)[i];
        const std::optional<int> page = recordNumber(line[1], 1, maxRecordPage);
        // A page number out of range or given twice makes the whole record unreadable.
        if (!page || !record.tileAddresses.emplace(*page, line[2]).second) return std::nullopt;
        pages.insert(*page);
    }
    // A first-version record must end after its pages; it then reads as tile addresses with no
    // outputs.
    if (*made == firstVersion) return i == lines->size() ? std::optional(record) : std::nullopt;
    // Non-image lines are kept by pointer for later passes, so texts are checked against the full
    // set of images whatever order the lines came in: "text 3" before "image 3" is still accepted.
    std::vector<const RecordLine*> rest;
    for (; i < lines->size(); ++i) {
        const RecordLine& line = (*lines)[i];
        // Checked here because lineOf reads the first field; the later passes only see lines that
        // passed this.
        if (line.empty()) return std::nullopt;
        if (line[0] == "page") return std::nullopt;  // pages come first
        if (lineOf(line) == Line::image) {
            if (!readPage(line, pages, record.pageImages)) return std::nullopt;
        } else {
            rest.push_back(&line);
        }
    }
    // Second pass: texts, now that every image is known.
    for (const RecordLine* line : rest) {
        if (lineOf(*line) != Line::text) continue;
        if (!readPage(*line, record.pageImages, record.texts)) return std::nullopt;
    }
    // Last pass: words and text layers are checked against the finished text set, PDFs against the
    // images.
    for (const RecordLine* line : rest) {
        bool read = true;
        switch (lineOf(*line)) {
            case Line::image:
            case Line::text: break;
            case Line::words: read = readPage(*line, record.texts, record.words); break;
            case Line::pdf: read = readList(*line, record.pageImages, record.sectionPdf); break;
            case Line::editionPdf: read = readList(*line, record.pageImages, record.editionPdf); break;
            case Line::pdfText: read = readSet(*line, record.texts, record.sectionPdfTexts); break;
            case Line::editionPdfText: read = readSet(*line, record.texts, record.editionPdfTexts); break;
            // Kept whole, in order of appearance, so formatEditionRecord writes them back.
            case Line::other: record.otherLines.push_back(*line); break;
        }
        if (!read) return std::nullopt;
    }
    return record;
}

}  // namespace pagiro
