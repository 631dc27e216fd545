// A page's text file read back, then cut into the index's tokens, taken as
// the words of a search and cut into a snippet: no byte sequence breaks the
// token offsets, gives FTS5 anything but quoted phrases or cuts a character.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "archive/page_text_file.h"
#include "archive/search_words.h"
#include "archive/text_tokens.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto text = pageTextFrom(bytes);
    if (const auto* taken = std::get_if<std::string>(&text)) PAGIRO_FUZZ_CHECK(isValidUtf8(*taken));

    // Tokens of any bytes, text or not: in order, inside the text, never empty.
    std::size_t previousEnd = 0;
    TextTokens tokens(bytes);
    for (TextToken token; tokens.next(token);) {
        PAGIRO_FUZZ_CHECK(!token.text.empty());
        PAGIRO_FUZZ_CHECK(token.begin >= previousEnd && token.begin < token.end && token.end <= bytes.size());
        PAGIRO_FUZZ_CHECK(isValidUtf8(token.text));
        previousEnd = token.end;
    }

    // The query: phrases in quotes, nothing outside them but the spaces between.
    const std::vector<Phrase> phrases = searchPhrases(bytes);
    if (const auto query = phraseQuery(phrases)) {
        bool inside = false;
        for (std::size_t i = 0; i < query->size(); ++i) {
            const char c = (*query)[i];
            if (c == '"') {
                inside = !inside;
            } else {
                PAGIRO_FUZZ_CHECK(inside || c == ' ');
            }
        }
        PAGIRO_FUZZ_CHECK(!inside);
    }
    // A snippet of the text around its own words: found, and still UTF-8.
    if (const auto* taken = std::get_if<std::string>(&text); taken && !phrases.empty()) {
        const std::string snippet = snippetOf(*taken, {phrases.front()});
        PAGIRO_FUZZ_CHECK(!snippet.empty() && isValidUtf8(snippet));
    }
    return 0;
}
