/*
 * Writes and reads the tab-separated record format: formatRecordLines escapes each field and joins
 * fields with tabs and lines with line feeds, and forEachRecordLine splits at those bytes and
 * unescapes each field. A tab or line feed inside a field is always escaped, so a raw one in the
 * text can only be a separator. parseRecordLines copies out the lines that forEachRecordLine only
 * lends.
 */
#include "base/record_lines.h"

#include <set>

#include "base/text.h"

namespace pagiro {
namespace {

// Bytes from 0x80 up pass, which keeps UTF-8 readable; "%" is escaped so that a literal one never
// reads as an escape.
bool needsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%'; }

// Where the next byte that needs an escape is; the bytes before it go as they are.
std::size_t plainRun(std::string_view text, std::size_t from) {
    while (from < text.size() && !needsEscape(static_cast<unsigned char>(text[from]))) ++from;
    return from;
}

void appendEscaped(std::string& out, std::string_view field) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < field.size();) {
        const std::size_t end = plainRun(field, i);
        out.append(field.substr(i, end - i));
        if (end == field.size()) break;
        const auto byte = static_cast<unsigned char>(field[end]);
        // Always two uppercase hex digits, the only form hexValue accepts: a tab (0x09) becomes
        // "%09", and a "%" becomes "%25".
        const char escaped[] = {'%', hex[byte >> 4], hex[byte & 0xF]};
        out.append(escaped, 3);
        i = end + 1;
    }
}

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Into out, whose storage is reused; false for a field this file cannot hold.
bool unescape(std::string_view field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size();) {
        const std::size_t end = plainRun(field, i);
        out.append(field.substr(i, end - i));
        if (end == field.size()) break;
        // A raw byte that needs escaping is refused, as is a "%" without two digits after it: for
        // "%4", end + 2 equals the size.
        if (field[end] != '%' || end + 2 >= field.size()) return false;
        const auto high = hexValue(field[end + 1]);
        const auto low = hexValue(field[end + 2]);
        if (!high || !low) return false;
        out += static_cast<char>(*high << 4 | *low);
        i = end + 3;
    }
    // Escapes can form any byte, so a lone "%C3" decodes to a cut-off sequence and the field is
    // refused.
    return isValidUtf8(out);
}

}  // namespace

std::string formatRecordLines(const std::vector<RecordLine>& lines) {
    std::string out;
    for (const RecordLine& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) out += '\t';
            appendEscaped(out, line[i]);
        }
        out += '\n';
    }
    return out;
}

bool forEachRecordLine(std::string_view text, const RecordLimits& limits,
                       const std::function<bool(const RecordLine&)>& take) {
    if (text.size() > limits.maxBytes) return false;
    RecordLine fields;
    for (std::size_t count = 0; !text.empty(); ++count) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;  // cut off
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // Checked only once a whole line has been cut off, so with maxLines 10,000 the 10,001st
        // line fails.
        if (count == limits.maxLines) return false;
        std::size_t used = 0;
        while (true) {
            const std::size_t tab = line.find('\t');
            // Checked before each field, so with maxFields 16 the 17th fails. An empty line yields
            // one empty field.
            if (used == limits.maxFields) return false;
            // fields keeps its strings across lines, so unescape reuses their storage; the resize
            // below drops any that a shorter line leaves over.
            if (used == fields.size()) fields.emplace_back();
            if (!unescape(line.substr(0, tab), fields[used++])) return false;
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        fields.resize(used);
        if (!take(fields)) return false;
    }
    return true;
}

std::string formatPageList(const std::vector<int>& pages) {
    std::string text;
    for (const int page : pages) text += (text.empty() ? "" : ",") + std::to_string(page);
    return text;
}

std::optional<std::vector<int>> parsePageList(std::string_view field) {
    std::vector<int> pages;
    std::set<int> seen;
    while (!field.empty()) {
        const std::size_t comma = field.find(',');
        const auto page = recordNumber(field.substr(0, comma), 1, maxRecordPage);
        // Refused on a number outside 1 to maxRecordPage, on an empty piece as in "1,,2", or on a
        // number seen before.
        if (!page || !seen.insert(*page).second) return std::nullopt;
        pages.push_back(*page);
        if (comma == std::string_view::npos) break;
        field.remove_prefix(comma + 1);
    }
    if (pages.empty()) return std::nullopt;
    return pages;
}

std::optional<std::vector<RecordLine>> parseRecordLines(std::string_view text, const RecordLimits& limits) {
    std::vector<RecordLine> lines;
    if (!forEachRecordLine(text, limits, [&](const RecordLine& line) {
            lines.push_back(line);
            return true;
        })) {
        return std::nullopt;
    }
    return lines;
}

}  // namespace pagiro
