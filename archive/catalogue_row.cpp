/*
 * Writes a section's catalogue entry as three text lines and reads them back strictly. Pages
 * become "number:code:flags" entries joined by ";", and PDF page lists become comma-joined
 * numbers. The reader accepts only lines of exactly that shape and leaves the section untouched
 * unless all three lines pass.
 */
#include "archive/catalogue_row.h"

#include <algorithm>
#include <charconv>

namespace pagiro {
namespace {

bool isCodeCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// A page number is 1 to 999 written plainly. "12" gives 12, while "012", "1000", "" and "-5" all
// give nothing. Negatives get past from_chars and are caught by the page < 1 check.
std::optional<int> pageNumber(std::string_view text) {
    int page = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (error != std::errc() || end != text.data() + text.size() || text.size() > 3 || text.starts_with('0')) {
        return std::nullopt;
    }
    if (page < 1) return std::nullopt;
    return page;
}

std::string numbers(const std::vector<int>& pages) {
    std::string line;
    for (const int page : pages) line += (line.empty() ? "" : ",") + std::to_string(page);
    return line;
}

// An empty line is an empty list. "1,,2" fails on the empty middle piece. The list may hold at
// most maxCataloguePages numbers, and neither order nor duplicates are checked.
bool readNumbers(std::string_view line, std::vector<int>& pages) {
    pages.clear();
    if (line.ends_with(',')) return false;
    while (!line.empty()) {
        const std::size_t comma = std::min(line.find(','), line.size());
        const std::optional<int> page = pageNumber(line.substr(0, comma));
        if (!page || pages.size() >= maxCataloguePages) return false;
        pages.push_back(*page);
        line.remove_prefix(comma == line.size() ? comma : comma + 1);
    }
    return true;
}

}  // namespace

CatalogueLines catalogueLinesOf(const SavedSection& section) {
    CatalogueLines lines;
    for (const SavedPage& page : section.pages) {
        if (!lines.pages.empty()) lines.pages += ';';
        lines.pages += std::to_string(page.page) + ':' + page.code + ':' + (page.image ? "i" : "") + (page.text ? "t" : "");
    }
    lines.sectionPdf = numbers(section.pdfPages);
    lines.editionPdf = numbers(section.editionPdfPages);
    return lines;
}

bool readCatalogueLines(const CatalogueLines& lines, SavedSection& section) {
    std::vector<SavedPage> pages;
    std::string_view rest = lines.pages;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        const std::string_view entry = rest.substr(0, end);
        // Written without a ";" at the end.
        if (end + 1 == rest.size()) return false;
        rest.remove_prefix(end == rest.size() ? end : end + 1);
        const std::size_t first = entry.find(':');
        const std::size_t second = first == std::string_view::npos ? first : entry.find(':', first + 1);
        if (second == std::string_view::npos) return false;
        const std::optional<int> page = pageNumber(entry.substr(0, first));
        const std::string_view code = entry.substr(first + 1, second - first - 1);
        const std::string_view flags = entry.substr(second + 1);
        // The code must be 1 to 16 letters, digits or "-", so a stray ":" or ";" cannot slip into
        // it.
        if (!page || code.empty() || code.size() > 16 || !std::all_of(code.begin(), code.end(), isCodeCharacter)) {
            return false;
        }
        // Flags come only in the order the writer uses: "ti" is refused.
        if (flags != "" && flags != "i" && flags != "t" && flags != "it") return false;
        // Numbers must strictly rise, which also refuses duplicates.
        if (pages.size() >= maxCataloguePages || (!pages.empty() && pages.back().page >= *page)) return false;
        pages.push_back(SavedPage{*page, std::string(code), flags.find('i') != std::string_view::npos,
                                  flags.find('t') != std::string_view::npos});
    }
    std::vector<int> sectionPdf;
    std::vector<int> editionPdf;
    if (!readNumbers(lines.sectionPdf, sectionPdf) || !readNumbers(lines.editionPdf, editionPdf)) return false;
    // Assigned only after every check passes, so a false return leaves the section as it was.
    section.pages = std::move(pages);
    section.pdfPages = std::move(sectionPdf);
    section.editionPdfPages = std::move(editionPdf);
    return true;
}

}  // namespace pagiro
