/*
 * Builds the text of the terminal progress line from ProgressNumbers and measures UTF-8 text in
 * terminal columns, using ICU's East Asian width and general category. One walker decodes the text
 * character by character and hands each character's start, byte length and code point to a
 * callback, which can stop the walk early. Measuring, cutting to a width and replacing control
 * characters all go through that walker. progressLine builds the tail of counts first, then fits
 * the page and the section name into whatever columns are left. As a result the name is cut first,
 * then the page, and the tail only when it cannot fit alone.
 */
#include "app/console/progress_line.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/format.h"

namespace pagiro {
namespace {

constexpr std::string_view gap = "  ";

int columnsOf(UChar32 c) {
    if (c < 0) return 1;  // a malformed byte shows as one replacement character
    // Wide and fullwidth characters take two columns. Non-spacing marks, enclosing marks and
    // format characters take none, because they share the cell of the character before them.
    // Everything else takes one, including characters of ambiguous width.
    const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH) return 2;
    const auto category = static_cast<UCharCategory>(u_charType(c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
    return 1;
}

// Calls each(start, length, columns) for every character of the text.
template <class Each>
void forEachCharacter(std::string_view text, Each&& each) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // U8_NEXT always advances at by at least one byte, even over a malformed sequence, so the loop
    // ends.
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        // A callback returning false stops the walk; cutToWidth does this at the first character
        // that would overflow.
        if (!each(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start), c)) return;
    }
}

// The longest prefix that takes at most columns, cut between characters.
std::string cutToWidth(std::string_view text, std::size_t columns) {
    std::size_t used = 0;
    std::size_t end = 0;
    forEachCharacter(text, [&](std::size_t start, std::size_t length, UChar32 c) {
        const std::size_t width = static_cast<std::size_t>(columnsOf(c));
        // The cut stops at the first character that does not fit, even if a narrower one follows,
        // so the result is a prefix. Example: "要闻" with 3 columns: 要 uses 2, 闻 would make 4, so
        // the result is the 3 bytes of "要".
        if (used + width > columns) return false;
        used += width;
        end = start + length;
        return true;
    });
    return std::string(text.substr(0, end));
}

// A name from the site, as one row: a control character (a line break, an
// escape sequence) would break the redraw.
std::string oneRow(std::string_view name) {
    std::string row;
    forEachCharacter(name, [&](std::size_t start, std::size_t length, UChar32 c) {
        // Each malformed sequence or control character becomes a single '?', which takes one
        // column and never moves the cursor.
        if (c < 0 || u_iscntrl(c)) {
            row += '?';
        } else {
            row += name.substr(start, length);
        }
        return true;
    });
    return row;
}

}  // namespace

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    forEachCharacter(text, [&](std::size_t, std::size_t, UChar32 c) {
        width += static_cast<std::size_t>(columnsOf(c));
        return true;
    });
    return width;
}

std::string progressLine(const ProgressNumbers& numbers, std::size_t columns) {
    const std::string percent = formatPercent(static_cast<std::int64_t>(numbers.filesDone),
                                              static_cast<std::int64_t>(numbers.filesAsked));
    const std::string tail = "文件 " + std::to_string(numbers.filesDone) + "/" + std::to_string(numbers.filesAsked) +
                             (percent.empty() ? "" : " (" + percent + ")") + std::string(gap) + "失败 " +
                             std::to_string(numbers.filesFailed) + std::string(gap) +
                             (numbers.textsAsked == 0 ? std::string()
                                                      : "文字 " + std::to_string(numbers.textsDone) + "/" +
                                                            std::to_string(numbers.textsAsked) + std::string(gap)) +
                             formatAmount(numbers.bytes) +
                             std::string(gap) + formatRate(numbers.bytesPerSecond) + std::string(gap) + "剩余 " +
                             formatHms(numbers.secondsLeft);

    // One column stays free. On an 80-column terminal the line is at most 79 columns wide; with 0
    // columns the room is 0 and the line is empty.
    const std::size_t room = columns > 0 ? columns - 1 : 0;
    const std::size_t tailWidth = displayWidth(tail);
    // With no section, or no room for the tail plus a gap, the tail alone is cut. Its rightmost
    // numbers go first. The gap is two spaces, so its byte size equals its width.
    if (numbers.section.empty() || tailWidth + gap.size() >= room) return cutToWidth(tail, room);
    // Example: 80 columns give room 79. A tail 60 columns wide leaves 79 − 60 − 2 = 17 columns for
    // the head.
    std::size_t headRoom = room - tailWidth - gap.size();
    // The page is what tells most: the name gives way to it.
    const std::string page = numbers.page > 0 ? "第 " + std::to_string(numbers.page) + " 页" : "";
    std::string head;
    // The page is shown whole or not at all. "第 3 页" is 7 columns wide, so in the example 17 − 7
    // leaves 10.
    if (!page.empty() && displayWidth(page) <= headRoom) {
        head = page;
        headRoom -= displayWidth(page);
    }
    // When the page is already in the head, one column goes to the space before it, so the name
    // gets 9 in the example.
    const std::size_t nameRoom = head.empty() ? headRoom : (headRoom > 0 ? headRoom - 1 : 0);
    const std::string name = cutToWidth(oneRow(numbers.section), nameRoom);
    // A name cut to nothing leaves the page alone. Otherwise the name comes before the page.
    if (!name.empty()) head = head.empty() ? name : name + " " + head;
    return head.empty() ? tail : head + std::string(gap) + tail;
}

}  // namespace pagiro
