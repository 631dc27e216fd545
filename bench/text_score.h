#pragma once
// How well a PDF's text layer holds what a sample page says: the words
// pdftotext -tsv reads from it, measured against the page's drawn text.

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
    std::size_t matched = 0;  // aligned with the drawn ones
    std::size_t outside = 0;  // read where nothing was drawn (the picture, a margin)
    double recall() const { return drawn == 0 ? 0 : static_cast<double>(matched) / static_cast<double>(drawn); }
    double precision() const { return read == 0 ? 0 : static_cast<double>(matched) / static_cast<double>(read); }
};

// Adds a page: each character read is placed in its word's box by its
// index, and those that fall in a drawn horizontal block are aligned with
// that block's text by the longest common subsequence, whitespace removed on
// both sides: the order within a block counts, the order of the blocks does
// not. What is read in the vertical block counts nowhere.
void addPage(Score& score, const std::vector<ReadWord>& words, const site::PageText& drawn);

// Places where one or more spaces stand between two Chinese characters.
std::size_t spacesBetweenChinese(std::string_view text);

}  // namespace pagiro::bench
