/*
 * Turns ASCII punctuation into its full-width form where the character before it in the line is
 * Chinese. Each word is walked one UTF-8 sequence at a time, and before carries the last character
 * from word to word.
 */
#include "text/chinese_punctuation.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/text.h"

namespace pagiro {
namespace {

const char* fullWidth(char c) {
    switch (c) {
        case ':': return "：";
        case ';': return "；";
        case ',': return "，";
        case '?': return "？";
        case '!': return "！";
        case '(': return "（";
        case ')': return "）";
        default: return nullptr;
    }
}

// A byte from 0x80 to 0xBF cannot lead a sequence, so it counts as one byte.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

void widenPunctuation(TextLine& line) {
    char32_t before = 0;
    for (TextWord& word : line.words) {
        std::string widened;
        const std::string& text = word.text;
        for (std::size_t at = 0; at < text.size();) {
            // Clipped to what is left, so a sequence cut short at a word's end never reads past
            // it.
            const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
            const std::string_view piece(text.data() + at, length);
            const char* form = length == 1 ? fullWidth(text[at]) : nullptr;
            if (form && isCjk(before)) {
                widened += form;
                before = characters(form).front();
            } else {
                widened += piece;
                before = characters(piece).front();
            }
            at += length;
        }
        word.text = std::move(widened);
    }
}

}  // namespace pagiro
