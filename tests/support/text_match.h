#pragma once
// Measuring recognised text against what a page shows, for tests.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace pagiro::test {

// How many characters of expected appear in found in the same order (the
// longest common subsequence).
inline std::size_t charactersInOrder(const std::u32string& expected, const std::u32string& found) {
    std::vector<std::size_t> row(found.size() + 1, 0);
    for (const char32_t e : expected) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= found.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = e == found[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row.back();
}

// A character of the basic plane, as three bytes of UTF-8 (U+0800 and up).
inline std::string utf8Of(char32_t c) {
    const auto code = static_cast<unsigned>(c);
    return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

}  // namespace pagiro::test
