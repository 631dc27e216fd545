#include "base/record_lines.h"

#include "base/text.h"

namespace pagiro {
namespace {

bool needsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%'; }

void appendEscaped(std::string& out, std::string_view field) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (!needsEscape(byte)) {
            out += c;
            continue;
        }
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
}

std::optional<int> hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::optional<std::string> unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (needsEscape(byte) && byte != '%') return std::nullopt;
        if (byte != '%') {
            out += field[i];
            continue;
        }
        if (i + 2 >= field.size()) return std::nullopt;
        const auto high = hexValue(field[i + 1]);
        const auto low = hexValue(field[i + 2]);
        if (!high || !low) return std::nullopt;
        out += static_cast<char>(*high << 4 | *low);
        i += 2;
    }
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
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

std::optional<std::vector<RecordLine>> parseRecordLines(std::string_view text, const RecordLimits& limits) {
    if (text.size() > limits.maxBytes) return std::nullopt;
    std::vector<RecordLine> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut off
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (lines.size() == limits.maxLines) return std::nullopt;
        RecordLine fields;
        while (true) {
            const std::size_t tab = line.find('\t');
            if (fields.size() == limits.maxFields) return std::nullopt;
            std::optional<std::string> field = unescape(line.substr(0, tab));
            if (!field) return std::nullopt;
            fields.push_back(std::move(*field));
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

}  // namespace pagiro
