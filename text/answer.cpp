/*
 * Writes a page's text, or a failure, as the line answer AnswerReader reads back, and checks every
 * field when reading it. answerFor writes blocks, lines and words in order and ends with "done". A
 * failure is one "failed" line. add takes one line at a time and builds the text as it arrives;
 * the first "done", "failed" or broken line completes the answer.
 */
#include "text/answer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/text.h"

namespace pagiro {
namespace {

// What may stand in a word or a detail: no control characters, and in a
// word no spaces either.
bool printable(std::string_view text, bool spacesAllowed) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (!spacesAllowed && c == ' ')) return false;
    }
    // Bytes of 0x80 and above pass the loop, so the UTF-8 check is what turns away a cut or
    // invalid sequence.
    return isValidUtf8(text);
}

// Splits at single spaces into at most most fields, the last taking the rest: fields("a b c d", 3)
// gives "a", "b", "c d". Two spaces in a row give an empty field, and an empty line gives one
// empty field, so the result is never empty.
std::vector<std::string_view> fields(std::string_view line, std::size_t most) {
    std::vector<std::string_view> found;
    while (!line.empty() && found.size() + 1 < most) {
        const std::size_t space = line.find(' ');
        found.push_back(line.substr(0, space));
        if (space == std::string_view::npos) return found;
        line.remove_prefix(space + 1);
    }
    found.push_back(line);
    return found;
}

std::optional<int> wholeNumber(std::string_view text, int least, int most) {
    int value = 0;
    // from_chars takes no leading '+' or space, and the end check turns away trailing bytes, so
    // "12x" and " 12" fail, as does a number beyond int.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < least || value > most) return std::nullopt;
    return value;
}

// Replaces what a word or a detail may not hold, so the answer always reads.
std::string cleaned(std::string_view text, bool spacesAllowed) {
    std::string clean;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        clean += byte < 0x20 || byte == 0x7F || (!spacesAllowed && c == ' ') ? '_' : c;
    }
    return isValidUtf8(clean) ? clean : std::string("?");
}

}  // namespace

std::string answerFor(const PageText& text) {
    std::string answer;
    for (const TextBlock& block : text.blocks) {
        answer += "block\n";
        for (const TextLine& line : block.lines) {
            answer += line.vertical ? "line v\n" : "line h\n";
            for (const TextWord& word : line.words) {
                // An empty word is left out, since the reader breaks on a word with no text.
                if (word.text.empty()) continue;
                const TextBox& b = word.box;
                // The reader takes only a whole number from 0 to 100, so the confidence is clamped
                // and rounded: 87.6 gives 88, and -3 gives 0.
                const int confidence = static_cast<int>(std::lround(std::clamp(word.confidence, 0.0f, 100.0f)));
                answer += "word " + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
                          std::to_string(b.width) + " " + std::to_string(b.height) + " " +
                          std::to_string(confidence) + " " +
                          cleaned(cutToBytes(word.text, AnswerReader::maxWordBytes), false) + "\n";
            }
        }
    }
    return answer + "done\n";
}

std::string answerFor(const Failure& failure) {
    // The detail is cut 64 bytes short of the reader's line limit, which leaves room for "failed
    // ", the cause's name and the newline.
    return "failed " + std::string(causeName(failure.cause)) + " " +
           cleaned(cutToBytes(failure.detail, AnswerReader::maxLineBytes - 64), true) + "\n";
}

// Drops the text gathered so far and completes the answer with a textNotRead failure that says
// what broke.
AnswerReader::Step AnswerReader::broken(std::string what) {
    complete_ = true;
    broken_ = true;
    text_ = {};
    result_ = Failure{Cause::textNotRead, "broken answer: " + std::move(what)};
    return Step::complete;
}

AnswerReader::Step AnswerReader::add(std::string_view line) {
    if (complete_) return broken("a line after the end");
    if (line.size() > maxLineBytes) return broken("a line too long");
    // A word line fills all seven fields, the seventh taking the rest, so a word holding a space
    // lands in parts[6] and fails the printable check.
    const std::vector<std::string_view> parts = fields(line, 7);
    const std::string_view kind = parts.front();
    // "done" with anything after it falls through to an unknown line.
    if (kind == "done" && parts.size() == 1) {
        complete_ = true;
        return Step::complete;
    }
    if (kind == "failed") {
        // Split again into three so the detail keeps its spaces. A failed line with a cause and no
        // detail gives an empty detail, which passes.
        const std::vector<std::string_view> failed = fields(line, 3);
        const std::optional<Cause> cause = failed.size() >= 2 ? causeNamed(failed[1]) : std::nullopt;
        const std::string_view detail = failed.size() == 3 ? failed[2] : std::string_view{};
        if (!cause || !printable(detail, true)) return broken("a failure without a known cause");
        complete_ = true;
        text_ = {};
        result_ = Failure{*cause, std::string(detail)};
        return Step::complete;
    }
    if (kind == "block" && parts.size() == 1) {
        text_.blocks.emplace_back();
        return Step::more;
    }
    if (kind == "line" && parts.size() == 2 && (parts[1] == "h" || parts[1] == "v")) {
        if (text_.blocks.empty()) return broken("a line outside a block");
        text_.blocks.back().lines.push_back({{}, parts[1] == "v"});
        return Step::more;
    }
    if (kind == "word" && parts.size() == 7) {
        if (text_.blocks.empty() || text_.blocks.back().lines.empty()) return broken("a word outside a line");
        // Counted before the word's fields are checked and across every block, so the word line
        // after the 200,000th breaks the answer whatever it holds.
        if (++words_ > maxWords) return broken("too many words");
        const auto left = wholeNumber(parts[1], 0, maxCoordinate);
        const auto top = wholeNumber(parts[2], 0, maxCoordinate);
        const auto width = wholeNumber(parts[3], 1, maxCoordinate);
        const auto height = wholeNumber(parts[4], 1, maxCoordinate);
        const auto confidence = wholeNumber(parts[5], 0, 100);
        const std::string_view word = parts[6];
        if (!left || !top || !width || !height || !confidence) return broken("a word's numbers");
        if (word.empty() || word.size() > maxWordBytes || !printable(word, false)) return broken("a word's text");
        text_.blocks.back().lines.back().words.push_back(
            {std::string(word), {*left, *top, *width, *height}, static_cast<float>(*confidence)});
        return Step::more;
    }
    return broken("an unknown line");
}

}  // namespace pagiro
