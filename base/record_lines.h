#pragma once
// The plain text the program keeps its own records in (a section folder's
// edition record, the window's session): UTF-8 lines of fields separated by
// tabs. A field may hold anything: "%", tab, CR, LF and the other control
// characters are written as %XX. Read back, such a file is outside input: its
// size and its line and field counts are bounded, every escape and every
// field's UTF-8 is checked, and anything else is refused as a whole.

#include <charconv>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagiro {

using RecordLine = std::vector<std::string>;

std::string formatRecordLines(const std::vector<RecordLine>& lines);

struct RecordLimits {
    std::size_t maxBytes = 1 << 20;
    std::size_t maxLines = 10'000;
    std::size_t maxFields = 16;  // per line
};

// Nothing when the text breaks any rule above; an empty last line is allowed
// (the text ends in a line feed).
std::optional<std::vector<RecordLine>> parseRecordLines(std::string_view text, const RecordLimits& limits = {});
// The same a line at a time, for a long text: each line goes to take, valid
// during the call only (the next line reuses its storage). false when the
// text breaks a rule or take returns false; lines before that were taken.
bool forEachRecordLine(std::string_view text, const RecordLimits& limits,
                       const std::function<bool(const RecordLine&)>& take);

// The largest page number a record names.
inline constexpr int maxRecordPage = 99'999;

// Page numbers as one field, "1,2,3", and back: at least one, each from 1
// to maxRecordPage, none twice; nothing for anything else.
std::string formatPageList(const std::vector<int>& pages);
std::optional<std::vector<int>> parsePageList(std::string_view field);

// A field that is a whole decimal number from low to high, and nothing else.
template <class Number>
std::optional<Number> recordNumber(std::string_view field, Number low, Number high) {
    Number value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || end != field.data() + field.size() || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace pagiro
