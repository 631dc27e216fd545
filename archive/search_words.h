#pragma once
// What the user searches for, cut as the index cuts a page: each word (words
// are separated by spaces) becomes a phrase of tokens, and every phrase must
// be on the page. The words are text: nothing in them is query syntax.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagiro {

using Phrase = std::vector<std::string>;  // tokens, in order

// The phrases of the words; a word without a token (only punctuation) is none.
std::vector<Phrase> searchPhrases(std::string_view words);

// The FTS5 query: each phrase quoted, all of them required. Nothing when
// there is no phrase.
std::optional<std::string> phraseQuery(const std::vector<Phrase>& phrases);

// One line of the page's own text around the first place any phrase is,
// the hit between "【" and "】", "…" where the text is cut; line breaks inside
// Chinese text joined without a space. Empty when no phrase is there.
std::string snippetOf(std::string_view text, const std::vector<Phrase>& phrases);

}  // namespace pagiro
