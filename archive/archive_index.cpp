#include "archive/archive_index.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "archive/catalogue_row.h"
#include "archive/cjk_tokenizer.h"
#include "archive/page_text_file.h"
#include "archive/search_words.h"
#include "archive/sqlite_handles.h"
#include "base/file_system.h"
#include "batch/output_layout.h"

namespace pagiro {

namespace {

// "PGIX": the file is ours; user_version: the schema's version.
constexpr int applicationId = 0x50474958;
constexpr int schemaVersion = 2;

// sections: the catalogue, one entry a section folder (folder relative to
// the save folder); readable 0: a record there that cannot be read.
// pages: each page whose text is or was in the index, by its key (see
// keyOf); the index's row of it is key * 256 + generation, a new generation
// each time the page is read again or goes (the index keeps no text, so the
// row before stays in it, found by no search: its generation is not the
// page's any more). A page gone keeps its entry (text_bytes -1): its next
// generation must not be one the index holds.
constexpr const char* schema[][2] = {
    {"sections",
     "CREATE TABLE sections(id INTEGER PRIMARY KEY, folder TEXT NOT NULL UNIQUE, readable INTEGER NOT NULL, "
     "publication TEXT NOT NULL, date TEXT NOT NULL, code TEXT NOT NULL, name TEXT NOT NULL, "
     "record_bytes INTEGER NOT NULL, record_time INTEGER NOT NULL, folder_time INTEGER NOT NULL, "
     "pages TEXT NOT NULL, section_pdf TEXT NOT NULL, edition_pdf TEXT NOT NULL)"},
    {"sections_edition", "CREATE INDEX sections_edition ON sections(publication, date, code)"},
    {"publications", "CREATE TABLE publications(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)"},
    {"codes", "CREATE TABLE codes(rank INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE)"},
    {"pages",
     "CREATE TABLE pages(key INTEGER PRIMARY KEY, generation INTEGER NOT NULL, publication TEXT NOT NULL, "
     "date TEXT NOT NULL, code TEXT NOT NULL, page INTEGER NOT NULL, page_code TEXT NOT NULL, "
     "text_bytes INTEGER NOT NULL, text_time INTEGER NOT NULL)"},
    {"pages_section", "CREATE INDEX pages_section ON pages(publication, date, code)"},
    {"page_text",
     "CREATE VIRTUAL TABLE page_text USING fts5(text, tokenize='pagiro_cjk', content='', columnsize=0)"},
};

Failure failureOf(sqlite3* db, int code) {
    const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Failure{Cause::fileBusy, detail};
        case SQLITE_FULL:
            return Failure{Cause::diskFull, detail};
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return Failure{Cause::permissionDenied, detail};
        case SQLITE_INTERRUPT:
            return Failure{Cause::cancelled, {}};
        default:
            return Failure{Cause::diskError, detail};
    }
}

// Codes that say the file is not a sound index of ours, rather than that it
// cannot be reached now.
bool meansDamaged(int code) {
    switch (code & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
        case SQLITE_CANTOPEN:
        case SQLITE_INTERRUPT:
            return false;
        default:
            return true;
    }
}

std::string damaged(const std::string& how) { return "索引文件已损坏（" + how + "）"; }
std::string foreign(const std::string& how) { return "索引文件不是 Pagiro 的索引（" + how + "）"; }

// A statement of fixed text, no values, run to its end.
int run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

// A cached statement in use: its values and its place let go at the end.
class Use {
public:
    explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
    ~Use() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_;
};

// Rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db), code_(run(db, "BEGIN IMMEDIATE")) {}
    ~Transaction() {
        if (code_ == SQLITE_OK && !committed_) run(db_, "ROLLBACK");
    }
    int began() const { return code_; }
    int commit() {
        const int code = run(db_, "COMMIT");
        committed_ = code == SQLITE_OK;
        return code;
    }

private:
    sqlite3* db_;
    int code_;
    bool committed_ = false;
};

struct Opened {
    Database db;
    int code = SQLITE_OK;
};

Opened openDatabase(const std::filesystem::path& file, int flags, std::chrono::milliseconds waitWhileBusy) {
    sqlite3* raw = nullptr;
    Opened opened;
    opened.code = sqlite3_open_v2(file.c_str(), &raw, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    opened.db.reset(raw);
    if (opened.code != SQLITE_OK) return opened;
    sqlite3_extended_result_codes(raw, 1);
    // The window's writer holds it only for a section's transaction.
    sqlite3_busy_timeout(raw, static_cast<int>(waitWhileBusy.count()));
    // A search reads the lists of its characters: kept in memory once read
    // (not mapped: a file cut short by another program would end this one
    // with SIGBUS).
    run(raw, "PRAGMA cache_size = -65536");
    if (const auto refused = registerCjkTokenizer(raw)) {
        opened.code = SQLITE_ERROR;
        opened.db.reset();  // its message said no more than this
    }
    return opened;
}

Statement prepareOnce(sqlite3* db, const char* sql, int& code) {
    sqlite3_stmt* raw = nullptr;
    code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

// The one value of a pragma or query of fixed text.
int singleValue(sqlite3* db, const char* sql, std::string& value) {
    int code = SQLITE_OK;
    const Statement statement = prepareOnce(db, sql, code);
    if (code != SQLITE_OK) return code;
    code = sqlite3_step(statement.get());
    if (code == SQLITE_ROW) {
        value = columnText(statement.get(), 0);
        return SQLITE_OK;
    }
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

struct Check {
    std::optional<Failure> failure;  // could not be checked: nothing is known
    std::string damage;              // not empty: why it is not a sound index of ours
    bool otherVersion = false;       // ours, of another version: nothing in it worth keeping
};

Check failedCheck(sqlite3* db, int code, const std::string& step) {
    if (meansDamaged(code)) return Check{std::nullopt, damaged(step + "：" + sqlite3_errmsg(db))};
    return Check{failureOf(db, code), {}};
}

// What every open looks at: the file's first page and its schema, never
// the rest of it.
Check checkSchema(sqlite3* db) {
    std::string id;
    if (const int code = singleValue(db, "PRAGMA application_id", id)) return failedCheck(db, code, "application_id");
    std::string version;
    if (const int code = singleValue(db, "PRAGMA user_version", version)) return failedCheck(db, code, "user_version");
    if (id != std::to_string(applicationId)) return Check{std::nullopt, foreign("application_id " + id)};
    if (version != std::to_string(schemaVersion)) return Check{std::nullopt, "索引是另一版本的（" + version + "）", true};
    for (const auto& [name, sql] : schema) {
        int code = SQLITE_OK;
        const Statement statement = prepareOnce(db, "SELECT sql FROM sqlite_schema WHERE name = ?1", code);
        if (code != SQLITE_OK) return failedCheck(db, code, "schema");
        sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_STATIC);
        code = sqlite3_step(statement.get());
        if (code != SQLITE_ROW && code != SQLITE_DONE) return failedCheck(db, code, "schema");
        if (code == SQLITE_DONE || columnText(statement.get(), 0) != sql) return Check{std::nullopt, foreign(name)};
    }
    return {};
}

// The companions SQLite keeps beside a database and finds by its name.
constexpr const char* companions[] = {"-journal", "-wal", "-shm"};

std::filesystem::path withSuffix(std::filesystem::path path, std::string_view suffix) {
    path += std::string(suffix);
    return path;
}

bool isThere(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

// Gives the damaged file the first free "<name>.damaged", "<name>.damaged-2",
// ..., its journal and WAL first: left under the old name they would be
// played into the new index.
std::optional<Failure> setAside(const std::filesystem::path& file, std::filesystem::path& to) {
    for (int attempt = 1;; ++attempt) {
        to = withSuffix(file, ".damaged" + (attempt == 1 ? std::string() : "-" + std::to_string(attempt)));
        bool taken = isThere(to);
        for (const char* companion : companions) taken = taken || isThere(withSuffix(to, companion));
        if (!taken) break;
        if (attempt == 1000) return Failure{Cause::renameRefused, utf8FromPath(file)};
    }
    for (const char* companion : companions) {
        const std::filesystem::path from = withSuffix(file, companion);
        if (!isThere(from)) continue;
        if (auto failure = renameNoReplace(from, withSuffix(to, companion))) return namingPath(*failure, from);
    }
    if (!isThere(file)) return std::nullopt;
    if (auto failure = renameNoReplace(file, to)) return namingPath(*failure, file);
    return std::nullopt;
}

// An index of ours of another version, or one made anew on request: a
// cache, removed with its companions.
std::optional<Failure> removeIndex(const std::filesystem::path& file) {
    for (const char* companion : companions) {
        const std::filesystem::path path = withSuffix(file, companion);
        if (!isThere(path)) continue;
        if (auto failure = removeFile(path)) return namingPath(*failure, path);
    }
    if (auto failure = removeFile(file)) return namingPath(*failure, file);
    return std::nullopt;
}

bool anyCompanion(const std::filesystem::path& file) {
    for (const char* companion : companions) {
        if (isThere(withSuffix(file, companion))) return true;
    }
    return false;
}

std::int64_t nanoseconds(std::filesystem::file_time_type time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// What says that a section folder changed since its entry was made: its
// record's size and time, and the folder's time (a page image or text
// added or removed in it).
struct FolderStamp {
    std::int64_t recordBytes = -1;
    std::int64_t recordTime = 0;
    std::int64_t folderTime = 0;
    bool operator==(const FolderStamp&) const = default;
};

FolderStamp stampOf(const std::filesystem::path& folder) {
    const TextStamp record = textStampOf(OutputLayout::recordFile(folder));
    std::error_code error;
    const auto time = std::filesystem::last_write_time(folder, error);
    return FolderStamp{record.bytes, record.time, error ? 0 : nanoseconds(time)};
}

// A page's key: the date's digits, then (turned around, so that the largest
// key is the first page of the first section) the publication's number, the
// section code's rank and the page. The index walks its rows from the
// largest, newest first, without sorting what it found.
constexpr int pageBits = 10;
constexpr int rankBits = 14;
constexpr int publicationBits = 4;
constexpr int slotBits = pageBits + rankBits + publicationBits;
constexpr int generationBits = 8;

std::int64_t dateNumber(std::string_view date) {
    std::int64_t number = 0;
    int digits = 0;
    for (const char c : date) {
        if (c < '0' || c > '9') continue;
        number = number * 10 + (c - '0');
        if (++digits > 8) return 0;
    }
    return digits == 8 ? number : 0;
}

// Codes of one or two capitals or digits rank as sectionCodeBefore orders
// them; others get a rank in the order they are first seen.
std::optional<int> plainRank(std::string_view code) {
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'Z') return 10 + (c - 'A');
        return -1;
    };
    if (code.size() == 1 && value(code[0]) >= 0) return value(code[0]);
    if (code.size() == 2 && value(code[0]) >= 0 && value(code[1]) >= 0) return 36 + 36 * value(code[0]) + value(code[1]);
    return std::nullopt;
}
constexpr int firstSeenRank = 36 + 36 * 36;

}  // namespace

struct ArchiveIndex::State {
    std::filesystem::path saveFolder;
    std::filesystem::path file;
    std::chrono::milliseconds waitWhileBusy{};
    Database db;
    std::map<const char*, Statement> statements;  // by their text's address: each a literal
    std::string damage;                           // what SQLite said was damaged, since it was last looked at
    std::shared_ptr<const std::atomic<bool>> stop;

    // The failure of a step; a damaged file is noted.
    Failure failure(int code) {
        if (meansDamaged(code)) damage = sqlite3_errmsg(db.get());
        return failureOf(db.get(), code);
    }

    // A statement prepared once, for as long as the database is open.
    sqlite3_stmt* statement(const char* sql, int& code) {
        code = SQLITE_OK;
        Statement& cached = statements[sql];
        if (!cached) {
            sqlite3_stmt* raw = nullptr;
            code = sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
            cached.reset(raw);
        }
        return cached.get();
    }

    void watchStop() {
        sqlite3_progress_handler(
            db.get(), 1000,
            [](void* self) { return static_cast<State*>(self)->stopped() ? 1 : 0; }, this);
    }
    bool stopped() const { return stop && stop->load(); }

    std::string relative(const std::filesystem::path& folder) const {
        return utf8FromPath(folder.lexically_relative(saveFolder));
    }
};

namespace {

using State = ArchiveIndex::State;

struct Identity {
    std::string publication;
    std::string date;
    std::string code;
    auto operator<=>(const Identity&) const = default;
};

// Runs a cached statement with its values to its end.
template <class... Values>
std::optional<Failure> execute(State& state, const char* sql, const Values&... values) {
    int code = SQLITE_OK;
    sqlite3_stmt* raw = state.statement(sql, code);
    if (code != SQLITE_OK) return state.failure(code);
    const Use use(raw);
    int index = 0;
    const auto bind = [&](const auto& value) {
        ++index;
        if constexpr (std::is_integral_v<std::decay_t<decltype(value)>>) {
            sqlite3_bind_int64(raw, index, static_cast<sqlite3_int64>(value));
        } else {
            bindText(raw, index, value);
        }
    };
    (bind(values), ...);
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    if (code != SQLITE_DONE) return state.failure(code);
    return std::nullopt;
}

// The number a name gets in a table of names (publications, codes).
std::optional<Failure> numberOf(State& state, const char* insert, const char* select, std::string_view name,
                                std::int64_t& number) {
    if (auto failure = execute(state, insert, name)) return failure;
    int code = SQLITE_OK;
    sqlite3_stmt* raw = state.statement(select, code);
    if (code != SQLITE_OK) return state.failure(code);
    const Use use(raw);
    bindText(raw, 1, name);
    code = sqlite3_step(raw);
    if (code != SQLITE_ROW) return state.failure(code == SQLITE_DONE ? SQLITE_CORRUPT : code);
    number = sqlite3_column_int64(raw, 0);
    return std::nullopt;
}

// The page's key; nothing when the archive holds more publications or
// section codes than a key tells apart, or the page is out of range.
std::optional<Failure> keyOf(State& state, const Identity& identity, int page, std::optional<std::int64_t>& key) {
    key.reset();
    std::int64_t publication = 0;
    if (auto failure = numberOf(state, "INSERT OR IGNORE INTO publications(name) VALUES(?1)",
                                "SELECT id - 1 FROM publications WHERE name = ?1", identity.publication, publication)) {
        return failure;
    }
    std::int64_t rank = 0;
    if (const auto plain = plainRank(identity.code)) {
        rank = *plain;
    } else if (auto failure = numberOf(state,
                                       "INSERT OR IGNORE INTO codes(rank, code) VALUES("
                                       "(SELECT max(ifnull(max(rank) + 1, 0), 1332) FROM codes), ?1)",
                                       "SELECT rank FROM codes WHERE code = ?1", identity.code, rank)) {
        return failure;
    }
    static_assert(firstSeenRank == 1332);
    if (publication < 0 || publication >= (1 << publicationBits) || rank >= (1 << rankBits) || page < 1 ||
        page >= (1 << pageBits)) {
        return std::nullopt;
    }
    const std::int64_t slot = (publication << (rankBits + pageBits)) | (rank << pageBits) | page;
    key = (dateNumber(identity.date) << slotBits) | ((std::int64_t{1} << slotBits) - 1 - slot);
    return std::nullopt;
}

bool sameStamp(const TextStamp& a, const TextStamp& b) { return a.bytes == b.bytes && a.time == b.time; }

struct IndexedRow {
    std::int64_t key = 0;
    int generation = 0;
    TextStamp stamp;
};

// The pages of a section the index holds, by page.
std::optional<Failure> pagesOf(State& state, const Identity& identity, std::map<int, IndexedRow>& rows) {
    int code = SQLITE_OK;
    sqlite3_stmt* raw = state.statement(
        "SELECT page, key, generation, text_bytes, text_time FROM pages WHERE publication = ?1 AND date = ?2 AND "
        "code = ?3",
        code);
    if (code != SQLITE_OK) return state.failure(code);
    const Use use(raw);
    bindText(raw, 1, identity.publication);
    bindText(raw, 2, identity.date);
    bindText(raw, 3, identity.code);
    while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
        rows[sqlite3_column_int(raw, 0)] =
            IndexedRow{sqlite3_column_int64(raw, 1), sqlite3_column_int(raw, 2),
                       TextStamp{sqlite3_column_int64(raw, 3), sqlite3_column_int64(raw, 4)}};
    }
    if (code != SQLITE_DONE) return state.failure(code);
    return std::nullopt;
}

// The page's text read in under a new generation of its row.
std::optional<Failure> indexText(State& state, const Identity& identity, const SavedSection& section,
                                 const SavedPage& page, const IndexedRow* before, IndexOpening& opening) {
    const std::filesystem::path textFile = pageTextOf(section, page);
    // Before the bytes: a file written meanwhile differs from it next time.
    const TextStamp stamp = textStampOf(textFile);
    auto text = readPageText(textFile);
    if (auto* refused = std::get_if<TextRefused>(&text)) {
        opening.skipped.push_back(SkippedText{textFile, refused->why});
        // What the page said before is not what its file says now.
        if (before && before->stamp.bytes >= 0) {
            ++opening.pagesRemoved;
            return execute(state, "UPDATE pages SET generation = generation + 1, text_bytes = -1 WHERE key = ?1", before->key);
        }
        return std::nullopt;
    }
    std::optional<std::int64_t> key;
    if (auto failure = keyOf(state, identity, page.page, key)) return failure;
    const int generation = before ? before->generation + 1 : 0;
    if (!key || generation >= (1 << generationBits)) {
        opening.skipped.push_back(SkippedText{textFile, "索引容纳不下，请重建索引（--reindex）"});
        return std::nullopt;
    }
    if (auto failure = execute(state, "INSERT INTO page_text(rowid, text) VALUES(?1, ?2)",
                               (*key << generationBits) | generation, std::get<std::string>(text))) {
        return failure;
    }
    ++opening.pagesIndexed;
    return execute(state,
                   "INSERT OR REPLACE INTO pages(key, generation, publication, date, code, page, page_code, "
                   "text_bytes, text_time) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                   *key, generation, identity.publication, identity.date, identity.code, page.page, page.code,
                   stamp.bytes, stamp.time);
}

// The identity a folder's entry had, when it had one.
std::optional<Failure> entryOf(State& state, const std::string& folder, std::optional<Identity>& identity) {
    identity.reset();
    int code = SQLITE_OK;
    sqlite3_stmt* raw =
        state.statement("SELECT publication, date, code FROM sections WHERE folder = ?1 AND readable", code);
    if (code != SQLITE_OK) return state.failure(code);
    const Use use(raw);
    bindText(raw, 1, folder);
    code = sqlite3_step(raw);
    if (code == SQLITE_ROW) identity = Identity{columnText(raw, 0), columnText(raw, 1), columnText(raw, 2)};
    if (code != SQLITE_ROW && code != SQLITE_DONE) return state.failure(code);
    return std::nullopt;
}

// A section folder's entry made again from its record, and its texts that
// changed read in. Sections whose pages may have lost their last folder are
// added to orphans, for the caller to look at once every folder is done (a
// folder moved aside and another made in its place look, one at a time,
// like a section gone and one come).
std::optional<Failure> refreshFolder(State& state, const std::filesystem::path& folder, std::set<Identity>& orphans,
                                     IndexOpening& opening) {
    const std::string relative = state.relative(folder);
    std::optional<Identity> before;
    if (auto failure = entryOf(state, relative, before)) return failure;
    if (before) orphans.insert(*before);
    // Before the record: one written meanwhile differs from it next time.
    const FolderStamp stamp = stampOf(folder);
    const std::optional<SavedFolder> saved = readSectionFolder(folder);
    if (!saved) {
        if (stamp.recordBytes < 0) return execute(state, "DELETE FROM sections WHERE folder = ?1", relative);
        return execute(state,
                       "INSERT OR REPLACE INTO sections(folder, readable, publication, date, code, name, record_bytes, "
                       "record_time, folder_time, pages, section_pdf, edition_pdf) "
                       "VALUES(?1, 0, '', '', '', '', ?2, ?3, ?4, '', '', '')",
                       relative, stamp.recordBytes, stamp.recordTime, stamp.folderTime);
    }
    const Identity identity{saved->publication, saved->date, saved->section.code};
    const CatalogueLines lines = catalogueLinesOf(saved->section);
    if (auto failure = execute(state,
                               "INSERT OR REPLACE INTO sections(folder, readable, publication, date, code, name, "
                               "record_bytes, record_time, folder_time, pages, section_pdf, edition_pdf) "
                               "VALUES(?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                               relative, identity.publication, identity.date, identity.code, saved->section.name,
                               stamp.recordBytes, stamp.recordTime, stamp.folderTime, lines.pages, lines.sectionPdf,
                               lines.editionPdf)) {
        return failure;
    }
    std::map<int, IndexedRow> rows;
    if (auto failure = pagesOf(state, identity, rows)) return failure;
    for (const SavedPage& page : saved->section.pages) {
        if (!page.text) continue;
        const auto row = rows.find(page.page);
        const IndexedRow* indexed = row == rows.end() ? nullptr : &row->second;
        if (indexed && sameStamp(textStampOf(pageTextOf(saved->section, page)), indexed->stamp)) {
            rows.erase(row);
            continue;
        }
        if (auto failure = indexText(state, identity, saved->section, page, indexed, opening)) return failure;
        if (indexed) rows.erase(row);
    }
    // Pages whose text the record no longer vouches for.
    for (const auto& [page, row] : rows) {
        if (row.stamp.bytes < 0) continue;  // gone before
        if (auto failure = execute(state, "UPDATE pages SET generation = generation + 1, text_bytes = -1 WHERE key = ?1", row.key)) return failure;
        ++opening.pagesRemoved;
    }
    orphans.erase(identity);
    return std::nullopt;
}

// The pages of sections no folder holds any more.
std::optional<Failure> dropOrphans(State& state, const std::set<Identity>& orphans, IndexOpening& opening) {
    for (const Identity& identity : orphans) {
        if (auto failure = execute(state,
                                   "UPDATE pages SET generation = generation + 1, text_bytes = -1 WHERE "
                                   "publication = ?1 AND date = ?2 AND code = ?3 AND text_bytes >= 0 AND NOT EXISTS("
                                   "SELECT 1 FROM sections WHERE publication = ?1 AND date = ?2 AND code = ?3 AND "
                                   "readable)",
                                   identity.publication, identity.date, identity.code)) {
            return failure;
        }
        opening.pagesRemoved += static_cast<std::size_t>(sqlite3_changes(state.db.get()));
    }
    return std::nullopt;
}

// The folders directly under the save folder, and the names of its files.
struct Listing {
    std::vector<std::filesystem::path> folders;
    std::unordered_set<std::string> files;  // by name, as the file system spells it
    std::optional<Failure> failure;
};

Listing listSaveFolder(const std::filesystem::path& saveFolder) {
    Listing listing;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(saveFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code typeError;
        // The directory listing already says what each entry is: no stat here.
        const auto type = entry->symlink_status(typeError).type();
        if (type == std::filesystem::file_type::directory) listing.folders.push_back(entry->path());
        if (type == std::filesystem::file_type::regular) listing.files.insert(entry->path().filename().native());
    }
    if (error && error != std::errc::no_such_file_or_directory) {
        listing.failure = namingPath(fileFailure(error.value()), saveFolder);
    }
    return listing;
}

// Every section folder read into the catalogue and the index, in one transaction.
std::optional<Failure> catchUp(State& state, IndexOpening& opening) {
    const Listing listing = listSaveFolder(state.saveFolder);
    // A save folder that cannot be listed now vouches for nothing.
    if (listing.failure) return listing.failure;
    Transaction transaction(state.db.get());
    if (transaction.began() != SQLITE_OK) return state.failure(transaction.began());
    std::set<Identity> orphans;
    for (const std::filesystem::path& folder : listing.folders) {
        if (auto failure = refreshFolder(state, folder, orphans, opening)) return failure;
    }
    if (auto failure = dropOrphans(state, orphans, opening)) return failure;
    if (const int code = transaction.commit()) return state.failure(code);
    return std::nullopt;
}

// A new database in a ".tmp" beside the file, filled, then given the file's name.
std::optional<Failure> build(const std::filesystem::path& saveFolder, const std::filesystem::path& file,
                             IndexOpening& opening) {
    const std::filesystem::path tmp = withSuffix(file, ".tmp");
    // Left by a run that ended while building: never an index anyone uses.
    for (const char* companion : companions) removeFile(withSuffix(tmp, companion));
    if (isThere(tmp)) {
        if (auto failure = removeFile(tmp)) return namingPath(*failure, tmp);
    }
    {
        Opened opened = openDatabase(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, std::chrono::seconds(5));
        if (opened.code != SQLITE_OK) return failureOf(opened.db.get(), opened.code);
        sqlite3* db = opened.db.get();
        std::string setUp = "PRAGMA application_id = " + std::to_string(applicationId) +
                            "; PRAGMA user_version = " + std::to_string(schemaVersion) + ";";
        for (const auto& [name, sql] : schema) setUp += std::string(sql) + ";";
        if (const int code = run(db, setUp.c_str())) return failureOf(db, code);
        State state{saveFolder, tmp, std::chrono::seconds(5), std::move(opened.db), {}, {}, {}};
        if (auto failure = catchUp(state, opening)) return failure;
        // One segment instead of the dozens a year of pages leaves: a phrase
        // then reads each character's list once.
        if (const int code = run(state.db.get(), "INSERT INTO page_text(page_text) VALUES('optimize')")) {
            return failureOf(state.db.get(), code);
        }
        // WAL is a property of the file: every later open reads beside the writer.
        if (const int code = run(state.db.get(), "PRAGMA journal_mode = WAL")) return failureOf(state.db.get(), code);
    }
    if (auto failure = renameNoReplace(tmp, file)) return namingPath(*failure, file);
    opening.rebuilt = true;
    return std::nullopt;
}

// The database at file, its schema looked at; nothing in index and the
// reason in opening.why when it is to be made anew.
std::optional<Failure> openExisting(const std::filesystem::path& saveFolder, const std::filesystem::path& file,
                                    std::chrono::milliseconds waitWhileBusy, std::unique_ptr<State>& state,
                                    IndexOpening& opening, bool& otherVersion) {
    Opened opened = openDatabase(file, SQLITE_OPEN_READWRITE, waitWhileBusy);
    // Opening reads nothing of the file: a refusal there is never damage.
    if (opened.code != SQLITE_OK) return namingPath(failureOf(opened.db.get(), opened.code), file);
    const Check checked = checkSchema(opened.db.get());
    if (checked.failure) return namingPath(*checked.failure, file);
    if (!checked.damage.empty()) {
        opening.why = checked.damage;
        otherVersion = checked.otherVersion;
        return std::nullopt;
    }
    run(opened.db.get(), "PRAGMA synchronous = NORMAL");
    state = std::make_unique<State>(State{saveFolder, file, waitWhileBusy, std::move(opened.db), {}, {}, {}});
    state->watchStop();
    return std::nullopt;
}

// The file gone out of the way (set aside, or removed when it is ours of
// another version or asked to be made anew), a new one made and opened.
std::optional<Failure> makeAnew(const std::filesystem::path& saveFolder, const std::filesystem::path& file,
                                std::chrono::milliseconds waitWhileBusy, bool keep, std::unique_ptr<State>& state,
                                IndexOpening& opening) {
    if (isThere(file) || anyCompanion(file)) {
        if (keep) {
            std::filesystem::path to;
            if (auto failure = setAside(file, to)) return failure;
            if (isThere(to)) opening.setAside = to;
        } else if (auto failure = removeIndex(file)) {
            return failure;
        }
    }
    if (auto failure = build(saveFolder, file, opening)) return failure;
    bool otherVersion = false;
    if (auto failure = openExisting(saveFolder, file, waitWhileBusy, state, opening, otherVersion)) return failure;
    if (!state) return Failure{Cause::diskError, opening.why};
    return std::nullopt;
}

}  // namespace

std::optional<Failure> ArchiveIndex::open(const std::filesystem::path& saveFolder,
                                          std::unique_ptr<ArchiveIndex>& index, IndexOpening& opening, Make make,
                                          std::chrono::milliseconds waitWhileBusy) {
    opening = IndexOpening{};
    const std::filesystem::path file = saveFolder / pathFromUtf8(archiveIndexName);
    std::error_code error;
    const auto type = std::filesystem::symlink_status(file, error).type();
    std::unique_ptr<State> state;
    bool keep = true;
    if (type == std::filesystem::file_type::not_found) {
        if (make == Make::onlyWhenThere) return std::nullopt;
        opening.why = "索引文件不存在";
    } else if (type != std::filesystem::file_type::regular) {
        opening.why = "索引文件不是普通文件";
    } else if (make == Make::anew) {
        opening.why = "按要求重建索引";
        keep = false;
    } else {
        bool otherVersion = false;
        if (auto failure = openExisting(saveFolder, file, waitWhileBusy, state, opening, otherVersion)) return failure;
        keep = !otherVersion;
    }
    if (!state) {
        if (auto failure = makeAnew(saveFolder, file, waitWhileBusy, keep, state, opening)) return failure;
    }
    index = std::make_unique<ArchiveIndex>(std::move(state));
    return std::nullopt;
}

ArchiveIndex::ArchiveIndex(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArchiveIndex::~ArchiveIndex() = default;

void ArchiveIndex::stopWhen(std::shared_ptr<const std::atomic<bool>> stop) { state_->stop = std::move(stop); }

// The work, and when SQLite says the file is damaged on the way: the file
// set aside, made anew, and the work done again on the new one.
template <class Work>
std::optional<Failure> ArchiveIndex::mending(IndexOpening& opening, Work&& work) {
    // Set aside once, and not made anew then (disk full, ...): nothing to work on.
    if (!state_->db) return Failure{Cause::diskError, "索引无法重建"};
    state_->damage.clear();
    std::optional<Failure> failure = work(*state_);
    if (!failure || state_->damage.empty()) return failure;
    const std::string why = damaged(state_->damage);
    const std::filesystem::path saveFolder = state_->saveFolder;
    const std::filesystem::path file = state_->file;
    const std::chrono::milliseconds wait = state_->waitWhileBusy;
    auto stop = state_->stop;
    state_->statements.clear();
    state_->db.reset();
    opening = IndexOpening{};
    opening.why = why;
    std::unique_ptr<State> state;
    if (auto refused = makeAnew(saveFolder, file, wait, true, state, opening)) return refused;
    state_ = std::move(state);
    state_->stop = std::move(stop);
    return work(*state_);
}

std::optional<Failure> ArchiveIndex::check(IndexOpening& opening) {
    return mending(opening, [](State& state) -> std::optional<Failure> {
        sqlite3* db = state.db.get();
        std::string value;
        if (const int code = singleValue(db, "PRAGMA quick_check", value)) return state.failure(code);
        if (value != "ok") {
            state.damage = "quick_check：" + value;
            return Failure{Cause::diskError, damaged(state.damage)};
        }
        if (const int code = run(db, "INSERT INTO page_text(page_text) VALUES('integrity-check')")) {
            return state.failure(code);
        }
        return std::nullopt;
    });
}

std::optional<Failure> ArchiveIndex::sectionWritten(const std::filesystem::path& sectionFolder,
                                                    IndexOpening& opening) {
    return mending(opening, [&](State& state) -> std::optional<Failure> {
        Transaction transaction(state.db.get());
        if (transaction.began() != SQLITE_OK) return state.failure(transaction.began());
        std::set<Identity> orphans;
        if (auto failure = refreshFolder(state, sectionFolder, orphans, opening)) return failure;
        if (auto failure = dropOrphans(state, orphans, opening)) return failure;
        if (const int code = transaction.commit()) return state.failure(code);
        return std::nullopt;
    });
}

std::optional<Failure> ArchiveIndex::folderMoved(const std::filesystem::path& from, const std::filesystem::path& to,
                                                 IndexOpening& opening) {
    return mending(opening, [&](State& state) -> std::optional<Failure> {
        return execute(state, "UPDATE OR REPLACE sections SET folder = ?2 WHERE folder = ?1", state.relative(from),
                       state.relative(to));
    });
}

std::optional<Failure> ArchiveIndex::catalogue(SavedArchive& archive, IndexOpening& opening) {
    archive = SavedArchive{};
    return mending(opening, [&](State& state) -> std::optional<Failure> {
        archive = SavedArchive{};
        Listing listing = listSaveFolder(state.saveFolder);
        if (listing.failure) {
            archive.failure = listing.failure;
            return std::nullopt;
        }
        std::unordered_map<std::string, FolderStamp> entries;
        int code = SQLITE_OK;
        {
            sqlite3_stmt* raw =
                state.statement("SELECT folder, record_bytes, record_time, folder_time FROM sections", code);
            if (code != SQLITE_OK) return state.failure(code);
            const Use use(raw);
            while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
                entries[columnText(raw, 0)] = FolderStamp{sqlite3_column_int64(raw, 1), sqlite3_column_int64(raw, 2),
                                                          sqlite3_column_int64(raw, 3)};
            }
            if (code != SQLITE_DONE) return state.failure(code);
        }
        std::vector<std::filesystem::path> changed;
        for (const std::filesystem::path& folder : listing.folders) {
            // A folder directly under the save folder: its name is its relative path.
            const auto entry = entries.find(utf8FromPath(folder.filename()));
            const bool known = entry != entries.end();
            // A folder without a record is not one of ours: one stat tells.
            if (known ? stampOf(folder) != entry->second : isThere(OutputLayout::recordFile(folder))) {
                changed.push_back(folder);
            }
            if (known) entries.erase(entry);
        }
        if (!changed.empty() || !entries.empty()) {
            Transaction transaction(state.db.get());
            if (transaction.began() != SQLITE_OK) return state.failure(transaction.began());
            std::set<Identity> orphans;
            for (const std::filesystem::path& folder : changed) {
                if (auto failure = refreshFolder(state, folder, orphans, opening)) return failure;
            }
            // Folders gone: their entries go, and their pages unless another folder holds them.
            for (const auto& [folder, stamp] : entries) {
                std::optional<Identity> identity;
                if (auto failure = entryOf(state, folder, identity)) return failure;
                if (identity) orphans.insert(*identity);
                if (auto failure = execute(state, "DELETE FROM sections WHERE folder = ?1", folder)) return failure;
            }
            if (auto failure = dropOrphans(state, orphans, opening)) return failure;
            if (const int commit = transaction.commit()) return state.failure(commit);
        }

        std::vector<SavedFolder> folders;
        sqlite3_stmt* raw = state.statement(
            "SELECT folder, readable, publication, date, code, name, pages, section_pdf, edition_pdf FROM sections",
            code);
        if (code != SQLITE_OK) return state.failure(code);
        const Use use(raw);
        while ((code = sqlite3_step(raw)) == SQLITE_ROW) {
            const std::filesystem::path folder = state.saveFolder / pathFromUtf8(columnText(raw, 0));
            if (sqlite3_column_int(raw, 1) == 0) {
                archive.unreadable.push_back(folder);
                continue;
            }
            SavedFolder saved{columnText(raw, 2), columnText(raw, 3), SavedSection{}};
            saved.section.code = columnText(raw, 4);
            saved.section.name = columnText(raw, 5);
            saved.section.folder = folder;
            if (!readCatalogueLines(CatalogueLines{columnText(raw, 6), columnText(raw, 7), columnText(raw, 8)},
                                    saved.section)) {
                state.damage = "目录：" + columnText(raw, 0);
                return Failure{Cause::diskError, damaged(state.damage)};
            }
            // A section PDF removed by hand: the listing no longer names it.
            if (!listing.files.contains(OutputLayout({}).sectionPdf(folder).filename().native())) saved.section.pdfPages.clear();
            folders.push_back(std::move(saved));
        }
        if (code != SQLITE_DONE) return state.failure(code);
        const OutputLayout layout(state.saveFolder);
        archive.editions = editionsOf(std::move(folders), [&](const SavedEdition& edition) {
            const auto pdf = layout.editionPdf(Edition{edition.publication, edition.date});
            return pdf && listing.files.contains(pdf->filename().native());
        });
        std::sort(archive.unreadable.begin(), archive.unreadable.end());
        return std::nullopt;
    });
}

std::optional<Failure> ArchiveIndex::search(std::string_view words, std::size_t offset, std::size_t limit,
                                            std::vector<SearchHit>& hits, IndexOpening& opening) {
    hits.clear();
    const std::vector<Phrase> phrases = searchPhrases(words);
    const std::optional<std::string> query = phraseQuery(phrases);
    if (!query || limit == 0) return std::nullopt;
    return mending(opening, [&](State& state) -> std::optional<Failure> {
        hits.clear();
        int code = SQLITE_OK;
        // The index gives its rows largest first, newest first: the walk ends
        // once the hits shown are found, and no match is sorted. A row whose
        // generation is not its page's is an old reading of it.
        sqlite3_stmt* search = state.statement(
            "SELECT p.publication, p.date, p.code, p.page, p.page_code FROM page_text "
            "JOIN pages AS p ON p.key = (page_text.rowid >> 8) AND p.generation = (page_text.rowid & 255) "
            "WHERE page_text MATCH ?1 ORDER BY page_text.rowid DESC LIMIT ?2 OFFSET ?3",
            code);
        if (code != SQLITE_OK) return state.failure(code);
        {
            const Use use(search);
            bindText(search, 1, *query);
            sqlite3_bind_int64(search, 2, static_cast<sqlite3_int64>(std::min<std::size_t>(limit, INT64_MAX)));
            sqlite3_bind_int64(search, 3, static_cast<sqlite3_int64>(std::min<std::size_t>(offset, INT64_MAX)));
            while ((code = sqlite3_step(search)) == SQLITE_ROW) {
                SearchHit hit;
                hit.publication = columnText(search, 0);
                hit.date = columnText(search, 1);
                hit.sectionCode = columnText(search, 2);
                hit.page = sqlite3_column_int(search, 3);
                hit.pageCode = columnText(search, 4);
                hits.push_back(std::move(hit));
            }
            if (code != SQLITE_DONE) {
                hits.clear();
                return state.failure(code);
            }
        }
        sqlite3_stmt* where = state.statement(
            "SELECT folder, name FROM sections WHERE publication = ?1 AND date = ?2 AND code = ?3 AND readable "
            "ORDER BY folder LIMIT 1",
            code);
        if (code != SQLITE_OK) return state.failure(code);
        const OutputLayout layout(state.saveFolder);
        for (SearchHit& hit : hits) {
            if (state.stopped()) return Failure{Cause::cancelled, {}};
            const Use use(where);
            bindText(where, 1, hit.publication);
            bindText(where, 2, hit.date);
            bindText(where, 3, hit.sectionCode);
            code = sqlite3_step(where);
            if (code != SQLITE_ROW && code != SQLITE_DONE) return state.failure(code);
            if (code == SQLITE_DONE) continue;  // its folder gone since: no place, no snippet
            const std::filesystem::path folder = state.saveFolder / pathFromUtf8(columnText(where, 0));
            hit.sectionName = columnText(where, 1);
            const PageKey key{folder, hit.page};
            hit.imagePath = state.relative(layout.pageImage(key));
            hit.textPath = state.relative(layout.pageText(key));
            // The text file is the content: read for the hits shown only.
            if (const auto text = readPageText(layout.pageText(key)); std::holds_alternative<std::string>(text)) {
                hit.snippet = snippetOf(std::get<std::string>(text), phrases);
            }
        }
        return std::nullopt;
    });
}

SavedArchive readCatalogue(const std::filesystem::path& saveFolder) {
    std::unique_ptr<ArchiveIndex> index;
    IndexOpening opening;
    SavedArchive archive;
    if (!ArchiveIndex::open(saveFolder, index, opening, ArchiveIndex::Make::onlyWhenThere) && index &&
        !index->catalogue(archive, opening)) {
        return archive;
    }
    return readSavedArchive(saveFolder);
}

}  // namespace pagiro
