#pragma once
// How well a PDF's text layer holds what a sample page says: the words
// pdftotext -tsv reads from it, measured against the page's drawn text.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample-site/page_text.h"

namespace pagiro::bench {

struct ReadWord {
    std::u32string text;  // whitespace removed
    double left = 0;      // in the page image's pixels
    double top = 0;
    double width = 0;
    double height = 0;
};

// pdftotext -tsv's words, page by page (pageCount of them), their boxes
// scaled from points to pixels of pages width x height.
std::vector<std::vector<ReadWord>> wordsFromTsv(std::string_view tsv, std::size_t pageCount, int width, int height);

struct Score {
    std::size_t drawn = 0;    // characters of the horizontal blocks
    std::size_t read = 0;     // characters read outside the vertical block
    std::size_t matched = 0;  // aligned with the drawn ones, in the order pdftotext gives them
    // aligned in the order they stand on the page instead: what the text
    // layer holds, whatever order pdftotext makes of it (where it takes
    // lines of neighbouring columns for one, a block's lines come out of order)
    std::size_t matchedInPlace = 0;
    std::size_t outside = 0;  // read where nothing was drawn (the picture, a margin)
    // drawn and matched by the kind of block (headline, body, caption, small
    // print): where the misses are.
    struct Kind {
        std::size_t drawn = 0;
        std::size_t matched = 0;
    };
    std::array<Kind, 5> byKind{};
    double recall() const { return drawn == 0 ? 0 : static_cast<double>(matched) / static_cast<double>(drawn); }
    double precision() const { return read == 0 ? 0 : static_cast<double>(matched) / static_cast<double>(read); }
    double recallInPlace() const {
        return drawn == 0 ? 0 : static_cast<double>(matchedInPlace) / static_cast<double>(drawn);
    }
};

// Adds a page: each character read is placed in its word's box by its
// index, and those that fall in a drawn horizontal block are aligned with
// that block's text by the longest common subsequence, whitespace removed on
// both sides: in pdftotext's order, and in the order they stand (by the drawn
// line they are at, then across). The order of the blocks does not count.
// What is read in the vertical block counts nowhere.
void addPage(Score& score, const std::vector<ReadWord>& words, const site::PageText& drawn);

// Places where one or more spaces stand between two Chinese characters.
std::size_t spacesBetweenChinese(std::string_view text);

}  // namespace pagiro::bench
