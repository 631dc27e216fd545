#include "archive/archive_index.h"

#include <map>
#include <tuple>
#include <variant>

#include "archive/cjk_tokenizer.h"
#include "archive/page_text_file.h"
#include "archive/saved_archive.h"
#include "archive/sqlite_handles.h"
#include "archive/search_words.h"
#include "base/file_system.h"

namespace pagiro {

struct ArchiveIndex::State {
    Database db;
    Statement upsert;
    Statement removeText;
    Statement insertText;
    Statement search;
    Statement hit;
    Statement removeRow;

    std::optional<Failure> writePage(const IndexedPage& page);
    std::optional<Failure> removePage(sqlite3_int64 id);

private:
    std::optional<Failure> prepareWrites();
};

namespace {

// "PGIX": the file is ours; user_version: the schema's version.
constexpr int applicationId = 0x50474958;
constexpr int schemaVersion = 1;
constexpr const char* pagesTable =
    "CREATE TABLE pages(id INTEGER PRIMARY KEY, publication TEXT NOT NULL, date TEXT NOT NULL, "
    "section_code TEXT NOT NULL, section_name TEXT NOT NULL, page INTEGER NOT NULL, page_code TEXT NOT NULL, "
    "image_path TEXT NOT NULL, text_path TEXT NOT NULL, text_bytes INTEGER NOT NULL, text_time INTEGER NOT NULL, "
    "UNIQUE(publication, date, section_code, page))";
constexpr const char* textTable = "CREATE VIRTUAL TABLE page_text USING fts5(text, tokenize='pagiro_cjk')";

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
        default:
            return Failure{Cause::diskError, detail};
    }
}

// Codes that say the file is not a sound index of ours, rather than that it
// cannot be reached now.
bool meansDamaged(int code) {
    switch (code & 0xff) {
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

Statement prepare(sqlite3* db, const char* sql, int& code) {
    sqlite3_stmt* raw = nullptr;
    code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    return Statement(raw);
}

// A statement of fixed text, no values, run to its end.
int run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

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
    // Another program writing the index (the window while pagiro-get
    // searches) holds it only for a page's transaction.
    sqlite3_busy_timeout(raw, static_cast<int>(waitWhileBusy.count()));
    // A year's index is tens of megabytes, and a search reads the lists of
    // its characters: kept in memory once read (not mapped: a file cut short
    // by another program would end this one with SIGBUS).
    run(raw, "PRAGMA cache_size = -65536");
    if (const auto refused = registerCjkTokenizer(raw)) {
        opened.code = SQLITE_ERROR;
        opened.db.reset();  // its message said no more than this
    }
    return opened;
}

// The one value of a pragma or query of fixed text.
int singleValue(sqlite3* db, const char* sql, std::string& value) {
    int code = SQLITE_OK;
    const Statement statement = prepare(db, sql, code);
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
};

std::string damaged(const std::string& how) { return "索引文件已损坏（" + how + "）"; }
std::string foreign(const std::string& how) { return "索引文件不是 Pagiro 的索引（" + how + "）"; }

Check failedCheck(sqlite3* db, int code, const char* step) {
    if (meansDamaged(code)) return Check{std::nullopt, damaged(std::string(step) + "：" + sqlite3_errmsg(db))};
    return Check{failureOf(db, code), {}};
}

Check check(sqlite3* db) {
    std::string value;
    if (const int code = singleValue(db, "PRAGMA quick_check", value)) return failedCheck(db, code, "quick_check");
    if (value != "ok") return Check{std::nullopt, damaged("quick_check：" + value)};
    if (const int code = singleValue(db, "PRAGMA application_id", value)) return failedCheck(db, code, "application_id");
    std::string version;
    if (const int code = singleValue(db, "PRAGMA user_version", version)) return failedCheck(db, code, "user_version");
    if (value != std::to_string(applicationId) || version != std::to_string(schemaVersion)) {
        return Check{std::nullopt, foreign("application_id " + value + "，user_version " + version)};
    }
    for (const auto& [name, sql] : {std::pair{"pages", pagesTable}, std::pair{"page_text", textTable}}) {
        int code = SQLITE_OK;
        const Statement statement = prepare(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1", code);
        if (code != SQLITE_OK) return failedCheck(db, code, "schema");
        sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_STATIC);
        code = sqlite3_step(statement.get());
        if (code != SQLITE_ROW && code != SQLITE_DONE) return failedCheck(db, code, "schema");
        if (code == SQLITE_DONE || columnText(statement.get(), 0) != sql) {
            return Check{std::nullopt, foreign("表 " + std::string(name))};
        }
    }
    if (const int code = run(db, "INSERT INTO page_text(page_text) VALUES('integrity-check')")) {
        return failedCheck(db, code, "FTS5 integrity-check");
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
// ..., its journal first: a hot journal left under the old name would be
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

bool anyCompanion(const std::filesystem::path& file) {
    for (const char* companion : companions) {
        if (isThere(withSuffix(file, companion))) return true;
    }
    return false;
}

// The index brought in line with the records: every page whose text they
// vouch for, taken in when its row is missing or names another file or
// another size or time of it; rows of pages no longer vouched for taken out.
// Nothing is written (and no lock taken) when nothing changed.
std::optional<Failure> catchUp(ArchiveIndex::State& index, const std::filesystem::path& saveFolder,
                               IndexOpening& opening) {
    sqlite3* db = index.db.get();
    using Key = std::tuple<std::string, std::string, std::string, int>;
    struct Row {
        sqlite3_int64 id = 0;
        std::string textPath;
        std::int64_t bytes = 0;
        std::int64_t time = 0;
        bool vouched = false;
    };
    std::map<Key, Row> rows;
    {
        int code = SQLITE_OK;
        const Statement all = prepare(
            db, "SELECT id, publication, date, section_code, page, text_path, text_bytes, text_time FROM pages", code);
        if (code != SQLITE_OK) return failureOf(db, code);
        while ((code = sqlite3_step(all.get())) == SQLITE_ROW) {
            rows[Key{columnText(all.get(), 1), columnText(all.get(), 2), columnText(all.get(), 3),
                     sqlite3_column_int(all.get(), 4)}] =
                Row{sqlite3_column_int64(all.get(), 0), columnText(all.get(), 5), sqlite3_column_int64(all.get(), 6),
                    sqlite3_column_int64(all.get(), 7), false};
        }
        if (code != SQLITE_DONE) return failureOf(db, code);
    }
    struct Stale {
        const SavedEdition* edition;
        const SavedSection* section;
        const SavedPage* page;
        sqlite3_int64 row;  // 0: none yet
    };
    std::vector<Stale> stale;
    const SavedArchive archive = readSavedArchive(saveFolder);
    // A save folder that cannot be listed now vouches for nothing, and takes nothing out.
    if (archive.failure) return archive.failure;
    for (const SavedEdition& edition : archive.editions) {
        for (const SavedSection& section : edition.sections) {
            for (const SavedPage& page : section.pages) {
                if (!page.text) continue;
                const auto row = rows.find(Key{edition.publication, edition.date, section.code, page.page});
                const std::filesystem::path textFile = pageTextOf(section, page);
                sqlite3_int64 id = 0;
                if (row != rows.end()) {
                    id = row->second.id;
                    row->second.vouched = true;
                    const TextStamp stamp = textStampOf(textFile);
                    if (row->second.textPath == utf8FromPath(textFile.lexically_relative(saveFolder)) &&
                        row->second.bytes == stamp.bytes && row->second.time == stamp.time) {
                        continue;
                    }
                }
                stale.push_back(Stale{&edition, &section, &page, id});
            }
        }
    }
    std::vector<sqlite3_int64> gone;
    for (const auto& [key, row] : rows) {
        if (!row.vouched) gone.push_back(row.id);
    }
    if (stale.empty() && gone.empty()) return std::nullopt;

    Transaction transaction(db);
    if (transaction.began() != SQLITE_OK) return failureOf(db, transaction.began());
    for (const Stale& page : stale) {
        SkippedText skipped;
        const std::optional<IndexedPage> row = indexedPageOf(saveFolder, *page.edition, *page.section, *page.page, skipped);
        if (!row) {
            opening.skipped.push_back(std::move(skipped));
            // What the page said before is not what its file says now.
            if (page.row != 0) gone.push_back(page.row);
            continue;
        }
        if (auto failure = index.writePage(*row)) return failure;
        ++opening.pagesIndexed;
    }
    for (const sqlite3_int64 id : gone) {
        if (auto failure = index.removePage(id)) return failure;
        ++opening.pagesRemoved;
    }
    if (const int code = transaction.commit()) return failureOf(db, code);
    return std::nullopt;
}

// A new index in a ".tmp" beside the file, filled, then given the file's name.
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
        const std::string setUp = "PRAGMA application_id = " + std::to_string(applicationId) +
                                  "; PRAGMA user_version = " + std::to_string(schemaVersion) + "; " + pagesTable +
                                  "; " + textTable + ";";
        if (const int code = run(db, setUp.c_str())) return failureOf(db, code);
        ArchiveIndex::State index{std::move(opened.db), {}, {}, {}, {}, {}, {}};
        if (auto failure = catchUp(index, saveFolder, opening)) return failure;
        // One segment instead of the dozens a year of pages leaves: a phrase
        // then reads each character's list once.
        if (const int code = run(db, "INSERT INTO page_text(page_text) VALUES('optimize')")) {
            return failureOf(db, code);
        }
    }
    if (auto failure = renameNoReplace(tmp, file)) return namingPath(*failure, file);
    opening.rebuilt = true;
    return std::nullopt;
}

std::unique_ptr<ArchiveIndex> indexOver(Database db) {
    return std::make_unique<ArchiveIndex>(
        std::make_unique<ArchiveIndex::State>(ArchiveIndex::State{std::move(db), {}, {}, {}, {}, {}, {}}));
}

}  // namespace

std::optional<IndexedPage> indexedPageOf(const std::filesystem::path& saveFolder, const SavedEdition& edition,
                                         const SavedSection& section, const SavedPage& page, SkippedText& skipped) {
    const std::filesystem::path textFile = pageTextOf(section, page);
    // Before the bytes: a file written meanwhile differs from it next time.
    const TextStamp stamp = textStampOf(textFile);
    auto text = readPageText(textFile);
    if (auto* refused = std::get_if<TextRefused>(&text)) {
        skipped = SkippedText{textFile, refused->why};
        return std::nullopt;
    }
    return IndexedPage{{edition.publication, edition.date, section.code, section.name, page.page, page.code,
                        utf8FromPath(pageImageOf(section, page).lexically_relative(saveFolder)),
                        utf8FromPath(textFile.lexically_relative(saveFolder))},
                       std::move(std::get<std::string>(text)), stamp.bytes, stamp.time};
}

std::optional<Failure> ArchiveIndex::open(const std::filesystem::path& saveFolder,
                                          std::unique_ptr<ArchiveIndex>& index, IndexOpening& opening,
                                          std::chrono::milliseconds waitWhileBusy) {
    opening = IndexOpening{};
    const std::filesystem::path file = saveFolder / pathFromUtf8(archiveIndexName);
    std::error_code error;
    const auto type = std::filesystem::symlink_status(file, error).type();
    if (type == std::filesystem::file_type::not_found) {
        opening.why = "索引文件不存在";
    } else if (type != std::filesystem::file_type::regular) {
        opening.why = "索引文件不是普通文件";
    } else {
        Opened opened = openDatabase(file, SQLITE_OPEN_READWRITE, waitWhileBusy);
        // Opening reads nothing of the file: a refusal there is never damage.
        if (opened.code != SQLITE_OK) return namingPath(failureOf(opened.db.get(), opened.code), file);
        const Check checked = check(opened.db.get());
        if (checked.failure) return namingPath(*checked.failure, file);
        if (checked.damage.empty()) {
            index = indexOver(std::move(opened.db));
            if (auto failure = catchUp(*index->state_, saveFolder, opening)) return namingPath(*failure, file);
            return std::nullopt;
        }
        opening.why = checked.damage;
    }
    // A journal without its index goes too: SQLite would play it into the new one.
    if (type != std::filesystem::file_type::not_found || anyCompanion(file)) {
        std::filesystem::path to;
        if (auto failure = setAside(file, to)) return failure;
        if (type != std::filesystem::file_type::not_found) opening.setAside = to;
    }
    if (auto failure = build(saveFolder, file, opening)) return failure;
    Opened opened = openDatabase(file, SQLITE_OPEN_READWRITE, waitWhileBusy);
    if (opened.code != SQLITE_OK) return namingPath(failureOf(opened.db.get(), opened.code), file);
    index = indexOver(std::move(opened.db));
    return std::nullopt;
}

ArchiveIndex::ArchiveIndex(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArchiveIndex::~ArchiveIndex() = default;

std::optional<Failure> ArchiveIndex::indexPage(const IndexedPage& page) {
    sqlite3* db = state_->db.get();
    Transaction transaction(db);
    if (transaction.began() != SQLITE_OK) return failureOf(db, transaction.began());
    if (auto failure = state_->writePage(page)) return failure;
    if (const int code = transaction.commit()) return failureOf(db, code);
    return std::nullopt;
}

std::optional<Failure> ArchiveIndex::State::prepareWrites() {
    if (upsert) return std::nullopt;
    sqlite3* db = this->db.get();
    int code = SQLITE_OK;
    Statement row = prepare(db,
                            "INSERT INTO pages(publication, date, section_code, section_name, page, page_code, "
                            "image_path, text_path, text_bytes, text_time) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
                            "ON CONFLICT(publication, date, section_code, page) DO UPDATE SET "
                            "section_name = excluded.section_name, page_code = excluded.page_code, "
                            "image_path = excluded.image_path, text_path = excluded.text_path, "
                            "text_bytes = excluded.text_bytes, text_time = excluded.text_time RETURNING id",
                            code);
    if (code == SQLITE_OK) removeText = prepare(db, "DELETE FROM page_text WHERE rowid = ?1", code);
    if (code == SQLITE_OK) insertText = prepare(db, "INSERT INTO page_text(rowid, text) VALUES(?1, ?2)", code);
    if (code == SQLITE_OK) removeRow = prepare(db, "DELETE FROM pages WHERE id = ?1", code);
    if (code != SQLITE_OK) return failureOf(db, code);
    upsert = std::move(row);  // the mark that all of them are there
    return std::nullopt;
}

std::optional<Failure> ArchiveIndex::State::writePage(const IndexedPage& page) {
    if (auto failure = prepareWrites()) return failure;
    sqlite3* db = this->db.get();
    int code = SQLITE_OK;
    sqlite3_stmt* row = upsert.get();
    sqlite3_reset(row);
    const std::string_view fields[] = {page.publication, page.date,     page.sectionCode, page.sectionName};
    for (int i = 0; i < 4; ++i) bindText(row, i + 1, fields[i]);
    sqlite3_bind_int(row, 5, page.page);
    bindText(row, 6, page.pageCode);
    bindText(row, 7, page.imagePath);
    bindText(row, 8, page.textPath);
    sqlite3_bind_int64(row, 9, page.textBytes);
    sqlite3_bind_int64(row, 10, page.textTime);
    code = sqlite3_step(row);
    if (code != SQLITE_ROW) return failureOf(db, code);
    const sqlite3_int64 id = sqlite3_column_int64(row, 0);
    sqlite3_reset(row);

    sqlite3_stmt* remove = removeText.get();
    sqlite3_reset(remove);
    sqlite3_bind_int64(remove, 1, id);
    if ((code = sqlite3_step(remove)) != SQLITE_DONE) return failureOf(db, code);
    sqlite3_stmt* insert = insertText.get();
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, id);
    bindText(insert, 2, page.text);
    if ((code = sqlite3_step(insert)) != SQLITE_DONE) return failureOf(db, code);
    return std::nullopt;
}

std::optional<Failure> ArchiveIndex::State::removePage(sqlite3_int64 id) {
    if (auto failure = prepareWrites()) return failure;
    sqlite3* db = this->db.get();
    int code = SQLITE_OK;
    for (sqlite3_stmt* statement : {removeRow.get(), removeText.get()}) {
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, id);
        if ((code = sqlite3_step(statement)) != SQLITE_DONE) return failureOf(db, code);
    }
    return std::nullopt;
}

std::optional<Failure> ArchiveIndex::search(std::string_view words, std::size_t limit,
                                            std::vector<SearchHit>& hits) {
    hits.clear();
    const std::vector<Phrase> phrases = searchPhrases(words);
    const std::optional<std::string> query = phraseQuery(phrases);
    if (!query || limit == 0) return std::nullopt;
    sqlite3* db = state_->db.get();
    int code = SQLITE_OK;
    // The hits are chosen first, and only their texts are read for the
    // snippet (FTS5's own snippet() costs a millisecond a page).
    if (!state_->search) {
        state_->search = prepare(db,
                                 "SELECT p.id FROM page_text JOIN pages AS p ON p.id = page_text.rowid "
                                 "WHERE page_text MATCH ?1 "
                                 "ORDER BY p.date DESC, length(p.section_code), p.section_code, p.page LIMIT ?2",
                                 code);
        if (code == SQLITE_OK) {
            state_->hit = prepare(db,
                                  "SELECT p.publication, p.date, p.section_code, p.section_name, p.page, p.page_code, "
                                  "p.image_path, p.text_path, t.text "
                                  "FROM pages AS p JOIN page_text AS t ON t.rowid = p.id WHERE p.id = ?1",
                                  code);
        }
        if (code != SQLITE_OK) {
            state_->search.reset();
            return failureOf(db, code);
        }
    }
    std::vector<sqlite3_int64> ids;
    sqlite3_stmt* search = state_->search.get();
    sqlite3_reset(search);
    bindText(search, 1, *query);
    sqlite3_bind_int64(search, 2, static_cast<sqlite3_int64>(std::min<std::size_t>(limit, INT64_MAX)));
    while ((code = sqlite3_step(search)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(search, 0));
    sqlite3_reset(search);
    if (code != SQLITE_DONE) return failureOf(db, code);

    sqlite3_stmt* row = state_->hit.get();
    for (const sqlite3_int64 id : ids) {
        sqlite3_reset(row);
        sqlite3_bind_int64(row, 1, id);
        code = sqlite3_step(row);
        // Gone since the first step (another program replaced the page): not a hit any more.
        if (code == SQLITE_DONE) continue;
        if (code != SQLITE_ROW) {
            sqlite3_reset(row);
            hits.clear();
            return failureOf(db, code);
        }
        SearchHit hit;
        hit.publication = columnText(row, 0);
        hit.date = columnText(row, 1);
        hit.sectionCode = columnText(row, 2);
        hit.sectionName = columnText(row, 3);
        hit.page = sqlite3_column_int(row, 4);
        hit.pageCode = columnText(row, 5);
        hit.imagePath = columnText(row, 6);
        hit.textPath = columnText(row, 7);
        hit.snippet = snippetOf(columnText(row, 8), phrases);
        hits.push_back(std::move(hit));
    }
    sqlite3_reset(row);
    return std::nullopt;
}

}  // namespace pagiro
