#pragma once
// TextTokens as an FTS5 tokenizer of one database connection, so that the
// index and the query cut text alike, and FTS5's snippets are cut from the
// page's own text at the tokens' byte offsets (no spaces put between
// characters).

#include <optional>
#include <string>

#include <sqlite3.h>

namespace pagiro {

// The name a table names in "tokenize=".
inline constexpr const char* cjkTokenizerName = "pagiro_cjk";

// Registers the tokenizer with db; the error's text when FTS5 is not there.
std::optional<std::string> registerCjkTokenizer(sqlite3* db);

}  // namespace pagiro
