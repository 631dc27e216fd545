/*
 * Registers TextTokens as an FTS5 tokenizer. FTS5's API pointer is fetched through "SELECT
 * fts5(?1)" with a bound pointer. Every create call returns one shared static object. tokenize
 * passes each token's text and byte offsets to FTS5's callback.
 */
#include "archive/cjk_tokenizer.h"

#include <climits>
#include <exception>
#include <string_view>

#include "archive/sqlite_handles.h"
#include "archive/text_tokens.h"

namespace pagiro {
namespace {

// The tokenizer keeps no state: every instance is this one object.
char instance;

// The tokenize= clause may give no arguments.
int create(void*, const char**, int argumentCount, Fts5Tokenizer** out) {
    if (argumentCount != 0) return SQLITE_ERROR;
    *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer*) {}

int tokenize(Fts5Tokenizer*, void* context, int, const char* text, int size,
             int (*take)(void*, int, const char*, int, int, int)) {
    if (size <= 0) return SQLITE_OK;
    // Nothing may leave this callback as an exception: SQLite is C.
    try {
        TextTokens tokens(std::string_view(text, static_cast<std::size_t>(size)));
        for (TextToken token; tokens.next(token);) {
            const int result = take(context, 0, token.text.data(), static_cast<int>(token.text.size()),
                                    static_cast<int>(token.begin), static_cast<int>(token.end));
            // A non-OK result from FTS5 ends tokenizing and is passed back unchanged.
            if (result != SQLITE_OK) return result;
        }
        return SQLITE_OK;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

}  // namespace

std::optional<std::string> registerCjkTokenizer(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &raw, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
    const Statement statement(raw);
    fts5_api* api = nullptr;
    sqlite3_bind_pointer(raw, 1, &api, "fts5_api_ptr", nullptr);
    // Stepping the statement is what fills api; the step's result is not read, so a null api is
    // the sign of failure.
    sqlite3_step(raw);
    // FTS5's version-2 API is required.
    if (!api || api->iVersion < 2) return std::string("SQLite 没有 FTS5");
    fts5_tokenizer methods{create, destroy, tokenize};
    if (api->xCreateTokenizer(api, cjkTokenizerName, nullptr, &methods, nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(db);
    }
    return std::nullopt;
}

}  // namespace pagiro
