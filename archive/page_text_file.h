#pragma once
// A page's text file read back as outside input: a plain file (no link), at
// most maxPageTextBytes, UTF-8 without NUL bytes. A byte order mark is
// dropped.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace pagiro {

inline constexpr std::size_t maxPageTextBytes = 1 << 20;

// Why a text file was not taken, in the user's words.
struct TextRefused {
    std::string why;
};

// The text of the bytes of a file, or why they are not a page's text.
std::variant<std::string, TextRefused> pageTextFrom(std::string_view bytes);
std::variant<std::string, TextRefused> readPageText(const std::filesystem::path& file);

// A text file's size and modification time (nanoseconds of the file
// system's clock); bytes -1 when it cannot be read.
struct TextStamp {
    std::int64_t bytes = -1;
    std::int64_t time = 0;
};
TextStamp textStampOf(const std::filesystem::path& file);

}  // namespace pagiro
