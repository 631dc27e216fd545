#pragma once
// A page's words with their boxes as ALTO XML (the v4 namespace, pixels), the
// form libraries keep newspaper text in. Kept beside the page's text file so
// that a PDF written again after a restart can lay the text layer without
// reading the page again. Read back, the file is outside input.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "pages/page_text.h"

namespace pagiro {

struct PageWordsLimits {
    static constexpr std::size_t maxBytes = 32 * 1024 * 1024;
    static constexpr std::size_t maxWords = 200'000;
    static constexpr std::size_t maxLines = 200'000;
    static constexpr std::size_t maxBlocks = 50'000;
    static constexpr std::size_t maxWordBytes = 256;
    static constexpr int maxDepth = 16;
    static constexpr int maxCoordinate = 1'000'000;
};

// The page's ALTO document. width and height (the page image's pixels) are
// left out when not above 0. Lines read top to bottom carry the style
// "vertical".
std::string altoFor(const PageText& text, int width = 0, int height = 0);
// The words of an ALTO document of this program's making (or another's, as far
// as it keeps to the same elements); badContent with what was wrong,
// tooLarge beyond the limits. text is empty on failure.
std::optional<Failure> parseAlto(std::string_view xml, PageText& text);

// Written to out + ".tmp" and renamed, never replacing a file.
std::optional<Failure> writePageWords(const PageText& text, const std::filesystem::path& out, int width = 0,
                                      int height = 0, std::stop_token stop = {});
std::optional<Failure> readPageWords(const std::filesystem::path& file, PageText& text);

}  // namespace pagiro
