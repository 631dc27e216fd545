#include "archive/search_words.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "archive/text_tokens.h"

namespace pagiro {
namespace {

// Characters of context kept on either side of a hit.
constexpr int charactersBefore = 16;
constexpr int charactersAfter = 32;

// Runs of white space that hold a line break become one space, or nothing
// between two characters that are not ASCII (a line of Chinese goes on in
// the next one); other control characters become spaces; none at either end.
std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != 0x7f) {
            line += text[i++];
            continue;
        }
        bool lineBreak = false;
        std::size_t end = i;
        for (; end < text.size(); ++end) {
            const auto c = static_cast<unsigned char>(text[end]);
            if (c != ' ' && (c >= 0x20 && c != 0x7f)) break;
            lineBreak = lineBreak || c == '\n' || c == '\r';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const bool joined = lineBreak && !line.empty() && static_cast<unsigned char>(line.back()) >= 0x80 &&
                            end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80;
        if (!joined && !line.empty()) line += ' ';
        i = end;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The byte count characters back from at (or forward), on a character boundary.
std::size_t stepBack(std::string_view text, std::size_t at, int characters) {
    auto i = static_cast<std::int32_t>(at);
    for (; characters > 0 && i > 0; --characters) U8_BACK_1(reinterpret_cast<const std::uint8_t*>(text.data()), 0, i);
    return static_cast<std::size_t>(i);
}

std::size_t stepForward(std::string_view text, std::size_t at, int characters) {
    auto i = static_cast<std::int32_t>(at);
    const auto size = static_cast<std::int32_t>(text.size());
    for (; characters > 0 && i < size; --characters) U8_FWD_1(reinterpret_cast<const std::uint8_t*>(text.data()), i, size);
    return static_cast<std::size_t>(i);
}

}  // namespace

std::vector<Phrase> searchPhrases(std::string_view words) {
    std::vector<Phrase> phrases;
    const auto addWord = [&](std::string_view word) {
        Phrase phrase;
        TextTokens tokens(word);
        for (TextToken token; tokens.next(token);) phrase.emplace_back(token.text);
        if (!phrase.empty()) phrases.push_back(std::move(phrase));
    };
    // Words are separated by spaces, ASCII or full-width.
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= words.size();) {
        std::size_t width = 0;
        if (i == words.size() || words[i] == ' ' || words[i] == '\t' || words[i] == '\n' || words[i] == '\r') {
            width = 1;
        } else if (words.substr(i).starts_with("\xE3\x80\x80")) {
            width = 3;
        }
        if (width == 0) {
            ++i;
            continue;
        }
        addWord(words.substr(begin, i - begin));
        i += width;
        begin = i;
    }
    return phrases;
}

std::optional<std::string> phraseQuery(const std::vector<Phrase>& phrases) {
    if (phrases.empty()) return std::nullopt;
    std::string query;
    for (const Phrase& phrase : phrases) {
        if (!query.empty()) query += ' ';
        query += '"';
        for (std::size_t i = 0; i < phrase.size(); ++i) {
            if (i > 0) query += ' ';
            // Tokens are letters and digits; a quote would be doubled all the same.
            for (const char c : phrase[i]) query += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        query += '"';
    }
    return query;
}

namespace {

// The snippet of the hit at [hitBegin, hitEnd).
std::string around(std::string_view text, std::size_t hitBegin, std::size_t hitEnd) {
    const std::size_t from = stepBack(text, hitBegin, charactersBefore);
    const std::size_t to = stepForward(text, hitEnd, charactersAfter);
    return (from > 0 ? "…" : "") + oneLine(std::string(text.substr(from, hitBegin - from)) + "【" +
                                            std::string(text.substr(hitBegin, hitEnd - hitBegin)) + "】" +
                                            std::string(text.substr(hitEnd, to - hitEnd))) +
           (to < text.size() ? "…" : "");
}

}  // namespace

std::string snippetOf(std::string_view text, const std::vector<Phrase>& phrases) {
    // Most words are Chinese characters written together: their bytes are
    // the hit, found without cutting the page into tokens.
    for (const Phrase& phrase : phrases) {
        std::string written;
        for (const std::string& token : phrase) {
            if (!isCharacterToken(token)) {
                written.clear();
                break;
            }
            written += token;
        }
        if (written.empty()) continue;
        if (const std::size_t at = text.find(written); at != std::string_view::npos) {
            return around(text, at, at + written.size());
        }
    }
    std::size_t longest = 0;
    for (const Phrase& phrase : phrases) longest = std::max(longest, phrase.size());
    if (longest == 0) return {};
    // The last tokens of the page, as many as the longest phrase has, in a ring.
    std::vector<std::string> recent(longest);
    std::vector<std::size_t> begins(longest);
    std::size_t count = 0;
    TextTokens tokens(text);
    for (TextToken token; tokens.next(token); ++count) {
        recent[count % longest].assign(token.text);
        begins[count % longest] = token.begin;
        for (const Phrase& phrase : phrases) {
            if (phrase.size() > count + 1) continue;
            const std::size_t first = count + 1 - phrase.size();
            bool same = true;
            for (std::size_t i = 0; same && i < phrase.size(); ++i) same = recent[(first + i) % longest] == phrase[i];
            if (!same) continue;
            return around(text, begins[first % longest], token.end);
        }
    }
    return {};
}

}  // namespace pagiro
