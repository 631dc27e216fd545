// The one place a name from a site becomes a folder name: whatever the site
// sends, the result is a single, harmless path component that Windows and
// Linux alike accept, so the same edition lands in the same folders anywhere.

#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/text.h"

namespace pagiro {
namespace {

constexpr std::size_t maxNameBytes = 200;
constexpr char replacement = '_';
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Separators of every platform, the characters Windows refuses in a name, and
// every control character (C0, DEL, C1).
bool isRefused(UChar32 c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

// Valid UTF-8 with the refused characters replaced; each ill-formed sequence
// becomes one U+FFFD, as a conversion to the file system's text would make it.
std::string replaceRefused(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    std::size_t i = 0;
    while (i < name.size()) {
        const std::size_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, name.size(), c);
        if (c < 0) {
            safe += replacementCharacter;
        } else if (isRefused(c)) {
            safe += replacement;
        } else {
            safe.append(name.substr(start, i - start));
        }
    }
    return safe;
}

// Windows drops trailing dots and spaces from a name; a name that ends in
// them would not be the name it finds again.
void dropTrailingDotsAndSpaces(std::string& name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9 in any case, also with an extension
// ("con.txt") and with spaces before it ("nul .txt"): Windows opens the device.
bool isReservedDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
    for (const std::string_view reserved : plain) {
        if (equalsIgnoringAsciiCase(stem, reserved)) return true;
    }
    if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
    const std::string_view letters = stem.substr(0, 3);
    return equalsIgnoringAsciiCase(letters, "com") || equalsIgnoringAsciiCase(letters, "lpt");
}

// Cut first, then drop what the cut may have left at the end.
void fitAndTrim(std::string& name) {
    name.resize(cutToBytes(name, maxNameBytes).size());
    dropTrailingDotsAndSpaces(name);
}

}  // namespace

std::string safeFolderName(std::string_view name) {
    std::string safe = replaceRefused(name);
    fitAndTrim(safe);
    // "", ".", ".." and any name of dots or spaces only have nothing left.
    if (safe.empty()) return std::string(1, replacement);
    if (isReservedDeviceName(safe)) {
        safe.insert(safe.begin(), replacement);
        fitAndTrim(safe);  // never empty: it begins with the replacement
    }
    return safe;
}

}  // namespace pagiro
