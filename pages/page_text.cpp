/*
 * Measures recognised lines and blocks in image pixels, joins words into plain text, and moves
 * that text to and from disk. writePageText orders the columns before joining, then writes through
 * an OwnedTmpFile that is opened, written and committed in that order; readPageText reads the file
 * back under a size cap.
 */
#include "pages/page_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/text.h"
#include "pages/column_order.h"
#include "pages/owned_tmp_file.h"
#include "pages/read_only_file.h"

namespace pagiro {
namespace {

// UTF-8 spends at most four bytes on a character, so the first four bytes hold the whole first
// one; empty text gives 0.
char32_t firstCharacter(std::string_view text) {
    const std::u32string start = characters(text.substr(0, 4));
    return start.empty() ? 0 : start.front();
}

// The last four bytes, or fewer; the min keeps a text shorter than four bytes from underflowing
// its start.
char32_t lastCharacter(std::string_view text) {
    const std::u32string end = characters(text.substr(text.size() - std::min<std::size_t>(text.size(), 4)));
    return end.empty() ? 0 : end.back();
}

// Reorders values in place. With an even count it takes the upper of the two middle values, e.g.
// {3, 1, 4, 2} gives 3. values must not be empty.
int medianOf(std::vector<int>& values) {
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

TextBox boxAround(const TextLine& line) {
    const TextBox& first = line.words.front().box;
    int left = first.left;
    int top = first.top;
    int right = first.left + first.width;
    int bottom = first.top + first.height;
    for (const TextWord& word : line.words) {
        left = std::min(left, word.box.left);
        top = std::min(top, word.box.top);
        right = std::max(right, word.box.left + word.box.width);
        bottom = std::max(bottom, word.box.top + word.box.height);
    }
    return {left, top, right - left, bottom - top};
}

TextBox bandOf(const TextLine& line) {
    const TextBox across = boxAround(line);
    std::vector<int> heights;
    for (const TextWord& word : line.words) heights.push_back(word.box.height);
    std::sort(heights.begin(), heights.end());
    // The lowest of the words at least half as high as the middle one: not
    // a "、" or "一", a few pixels high.
    const int middle = heights[heights.size() / 2];
    // e.g. heights {3, 20, 22, 24}: the middle is 22 and half of it, rounded up, is 11, so usual
    // is 20. usual is one of the heights, so lower_bound never reaches the end.
    const int usual = *std::lower_bound(heights.begin(), heights.end(), (middle + 1) / 2);
    std::vector<int> tops;
    std::vector<int> bottoms;
    for (const TextWord& word : line.words) {
        // Keeps heights from usual up to a quarter above it (20 to 25 in the example), dropping
        // the 3. The word as high as usual always stays, so tops is never empty.
        if (word.box.height < usual || word.box.height * 4 > usual * 5) continue;
        tops.push_back(word.box.top);
        bottoms.push_back(word.box.top + word.box.height);
    }
    const int top = medianOf(tops);
    return {across.left, top, across.width, std::max(1, medianOf(bottoms) - top)};
}

int printSizeOf(const TextBlock& block) {
    std::vector<int> heights;
    for (const TextLine& line : block.lines) {
        if (!line.vertical && !line.words.empty()) heights.push_back(bandOf(line).height);
    }
    return heights.empty() ? 1 : std::max(1, medianOf(heights));
}

bool isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF)      // radicals
           || (c >= 0x3000 && c <= 0x303F)   // CJK punctuation, the ideographic space
           || (c >= 0x3040 && c <= 0x31FF)   // kana, bopomofo, strokes
           || (c >= 0x3400 && c <= 0x4DBF)   // extension A
           || (c >= 0x4E00 && c <= 0x9FFF)   // unified ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)   // Hangul
           || (c >= 0xF900 && c <= 0xFAFF)   // compatibility ideographs
           || (c >= 0xFE30 && c <= 0xFE4F)   // vertical forms
           || (c >= 0xFF00 && c <= 0xFFEF)   // full-width forms
           || (c >= 0x20000 && c <= 0x3FFFF);  // extensions B and on
}

std::string plainText(const PageText& text) {
    std::string plain;
    bool firstBlock = true;
    for (const TextBlock& block : text.blocks) {
        bool blockStarted = false;
        for (const TextLine& line : block.lines) {
            if (line.words.empty()) continue;
            // The previous line already ended in "\n", so this gives a blank line. Blocks with no
            // words add none.
            if (!blockStarted && !firstBlock) plain += '\n';
            blockStarted = true;
            firstBlock = false;
            std::string_view previous;
            for (const TextWord& word : line.words) {
                if (word.text.empty()) continue;
                // previous is reset for each line, so no space is ever put before a line's first
                // word.
                if (!previous.empty() && !isCjk(lastCharacter(previous)) && !isCjk(firstCharacter(word.text))) {
                    plain += ' ';
                }
                plain += word.text;
                previous = word.text;
            }
            plain += '\n';
        }
    }
    return plain;
}

std::optional<Failure> writePageText(const PageText& text, const std::filesystem::path& out, std::stop_token stop) {
    // In the order the page prints it; the PDF's layer keeps the lines where
    // they were read, so that no reader joins two columns' pieces.
    PageText ordered = text;
    orderColumns(ordered);
    const std::string plain = plainText(ordered);
    OwnedTmpFile file(out, std::move(stop));
    // If open, write or commit fails, the OwnedTmpFile removes its .tmp when it goes out of scope.
    if (auto failure = file.open()) return failure;
    if (!file.write(reinterpret_cast<const unsigned char*>(plain.data()), plain.size())) {
        return file.writeFailure();
    }
    return file.commit();
}

std::optional<Failure> readPageText(const std::filesystem::path& file, std::string& text, std::size_t maxBytes) {
    text.clear();
    const std::string name = utf8FromPath(file);
    ReadOnlyFile input;
    if (auto failure = openReadOnly(file, name, input)) return failure;
    char buffer[64 * 1024];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, input.get())) {
        // Checked before appending, so text never grows past maxBytes; a file of exactly maxBytes
        // is read whole.
        if (text.size() + got > maxBytes) {
            text.clear();
            return Failure{Cause::tooLarge, name};
        }
        text.append(buffer, got);
    }
    // fread returns 0 both at end of file and on an error; ferror tells the two apart.
    if (std::ferror(input.get())) return Failure{Cause::diskError, name};
    return std::nullopt;
}

}  // namespace pagiro
