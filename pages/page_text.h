#pragma once
// The text recognised on a page: blocks of lines of words, each word where it
// stands in the page image. What the page's text file holds and what the PDF
// lays invisibly over the image.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace pagiro {

// In the page image's pixels, from its top left corner.
struct TextBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const TextBox&) const = default;
};

struct TextWord {
    std::string text;  // UTF-8, never empty
    TextBox box;
    float confidence = 0;  // 0 to 100

    bool operator==(const TextWord&) const = default;
};

struct TextLine {
    std::vector<TextWord> words;  // in reading order: left to right, or top to bottom when vertical
    bool vertical = false;

    bool operator==(const TextLine&) const = default;
};

struct TextBlock {
    std::vector<TextLine> lines;

    bool operator==(const TextBlock&) const = default;
};

struct PageText {
    std::vector<TextBlock> blocks;

    bool operator==(const PageText&) const = default;
};

// Where a line stands: around all its words' boxes (a line with words).
TextBox boxAround(const TextLine& line);
// Where a horizontal line's print stands (a line with words): across, all its
// words; up and down, the middle of those of its words about as high as the
// lowest of them (not counting a "、" or "一", a few pixels high). Tesseract
// gives a word now and then a box that reaches into the line below; when it
// gives every word of a line such a box, the band's top is still the print's.
TextBox bandOf(const TextLine& line);
// How high a block's horizontal lines' print is, as most of them have it
// (their bands' middle height); 1 when it has none.
int printSizeOf(const TextBlock& block);

// Whether a character is written without spaces around it: Han, kana,
// Hangul, and the full-width forms and punctuation that go with them.
bool isCjk(char32_t character);

// The page as a reader would copy it: a line's words joined (a space only
// where neither side is a CJK character), lines by "\n", blocks by a blank
// line; ends with "\n" unless the page has no words.
std::string plainText(const PageText& text);

// The plain text into out, its columns one after the other (see
// column_order.h), written to out + ".tmp" and renamed, never replacing a
// file. nullopt on success.
std::optional<Failure> writePageText(const PageText& text, const std::filesystem::path& out,
                                     std::stop_token stop = {});
// A page's text file back, at most maxBytes of it (tooLarge beyond).
std::optional<Failure> readPageText(const std::filesystem::path& file, std::string& text,
                                    std::size_t maxBytes = 4 * 1024 * 1024);

}  // namespace pagiro
