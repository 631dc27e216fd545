// The archive database: Chinese words of two characters found, what the user
// types taken as text and never as query syntax, hits newest first a page at
// a time, a page written found at once without reading the archive again, a
// folder moved not read again, the catalogue mended when records change by
// hand, and a damaged file (found on open, during a query or when checked)
// set aside and made anew from the records and texts.

#include "archive/archive_index.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "archive/page_text_file.h"
#include "archive_fixture.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ArchiveIndexTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open(ArchiveIndex::Make make = ArchiveIndex::Make::whenMissing) {
        index.reset();
        opening = IndexOpening{};
        ASSERT_EQ(ArchiveIndex::open(save.path(), index, opening, make), std::nullopt);
        ASSERT_TRUE(index);
    }

    // A section folder of one date and code whose pages hold the texts, told
    // to the index as a run tells it once a text is written.
    fs::path write(const std::string& date, const std::string& code, const std::map<int, std::string>& texts,
                   const std::string& folderName = {}) {
        EditionRecord record = recordOf("tsn", date, code, "版" + code, 1, texts.empty() ? 1 : texts.rbegin()->first);
        for (const auto& [page, text] : texts) record.pageImages.insert(page), record.texts.insert(page);
        const fs::path folder = writeSection(save.path(), folderName.empty() ? code + "_" + date : folderName, record, texts);
        written = IndexOpening{};
        EXPECT_EQ(index->sectionWritten(folder, written), std::nullopt);
        return folder;
    }

    std::vector<SearchHit> search(std::string_view words, std::size_t offset = 0, std::size_t limit = 100) {
        std::vector<SearchHit> hits;
        searched = IndexOpening{};
        const std::optional<Failure> failure = index->search(words, offset, limit, hits, searched);
        EXPECT_EQ(failure, std::nullopt) << words;
        return hits;
    }

    SavedArchive catalogue() {
        SavedArchive archive;
        mended = IndexOpening{};
        EXPECT_EQ(index->catalogue(archive, mended), std::nullopt);
        return archive;
    }

    fs::path indexFile() const { return save.path() / archiveIndexName; }

    // Every page of the file but its first (the header and the schema)
    // overwritten: opening sees nothing wrong, reading the pages does.
    void damagePages() {
        index.reset();
        std::fstream file(indexFile(), std::ios::in | std::ios::out | std::ios::binary);
        const auto size = static_cast<std::streamoff>(fs::file_size(indexFile()));
        file.seekp(4096);
        for (std::streamoff at = 4096; at < size; ++at) file.put(static_cast<char>(at * 7 + 1));
    }

    ScratchFolder save{"archive-index-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    std::unique_ptr<ArchiveIndex> index;
    IndexOpening opening;
    IndexOpening written;
    IndexOpening searched;
    IndexOpening mended;
};

TEST_F(ArchiveIndexTest, ChineseWordsOfTwoCharactersFoundWithTheWordsAroundThem) {
    write("2026-03-01", "A", {{1, "今年春耕比往年早。\n农民们在田里忙着播种，PDF 版的说明也已发到村里。"},
                              {2, "耕春两个字倒过来，不是那个词。"}});

    const std::vector<SearchHit> hits = search("春耕");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].page, 1);
    EXPECT_EQ(hits[0].pageCode, "A001");
    EXPECT_EQ(hits[0].sectionName, "版A");
    EXPECT_EQ(hits[0].textPath, "A_2026-03-01/1.txt");
    EXPECT_EQ(hits[0].imagePath, "A_2026-03-01/1.png");
    // The page's own characters, the hit marked, the line break gone, no spaces put in.
    EXPECT_NE(hits[0].snippet.find("今年【春耕】比往年早。农民们"), std::string::npos) << hits[0].snippet;

    EXPECT_EQ(search("播种").size(), 1u);
    EXPECT_EQ(search("pdf").size(), 1u);  // letters fold their case
    EXPECT_EQ(search("耕").size(), 2u);
    EXPECT_TRUE(search("春耕比往年晚").empty());
}

TEST_F(ArchiveIndexTest, WhatTheUserTypesIsTextNeverQuerySyntax) {
    write("2026-03-01", "A", {{1, "春耕 AND 秋收 NOT 冬藏，text:夏耘 (NEAR) \"引号\""}, {2, "春耕秋收"}});
    const struct {
        std::string query;
        std::size_t hits;
    } cases[] = {
        {"春耕", 2},
        {"春耕 秋收", 2},          // several words: all of them
        {"春耕 AND 秋收", 1},      // "and" is a word of page 1 only
        {"春耕 OR 秋收", 0},       // no page says "or"
        {"NOT 冬藏", 1},
        {"春耕 -秋收", 2},         // the minus sign is dropped, not a negation
        {"text:夏耘", 1},          // no column filter
        {"page_text:春耕", 0},
        {"夏耘^", 1},
        {"^春耕", 2},
        {"NEAR(春耕 秋收)", 0},    // "near" is a word of page 1, next to no 春耕
        {"(NEAR)", 1},
        {"春耕*", 2},
        {"*", 0},
        {"\"", 0},
        {"\"引号", 1},
        {"\"春耕\" \"", 2},
        {"春耕\"秋收", 1},         // the quote is dropped: 春耕秋收 runs on in page 2
        {"{text}: 春耕", 1},
        {"'; DROP TABLE pages; --", 0},
        {"  　 ", 0},              // spaces only, full-width among them
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(search(c.query).size(), c.hits) << c.query;
    EXPECT_EQ(search("春耕").size(), 2u);  // the table is still there
}

// Newest first, then by section code and page, walked in that order by the
// index itself; a page of hits at a time.
TEST_F(ArchiveIndexTest, HitsNewestFirstThenBySectionCodeAndPageAPageAtATime) {
    write("2026-03-01", "A", {{2, "春耕"}});
    write("2026-03-02", "AA", {{1, "春耕"}});
    write("2026-03-02", "B", {{1, "春耕"}, {3, "春耕"}});
    write("2026-02-28", "A", {{1, "春耕"}});
    write("2026-03-02", "A", {{7, "春耕"}});
    write("2026-03-02", "第一版", {{2, "春耕"}});  // a code of no plain rank: after the plain ones
    const auto order = [&](std::size_t offset, std::size_t limit) {
        std::vector<std::string> shown;
        for (const SearchHit& hit : search("春耕", offset, limit)) {
            shown.push_back(hit.date + " " + hit.sectionCode + std::to_string(hit.page));
        }
        return shown;
    };
    EXPECT_EQ(order(0, 100), (std::vector<std::string>{"2026-03-02 A7", "2026-03-02 B1", "2026-03-02 B3",
                                                       "2026-03-02 AA1", "2026-03-02 第一版2", "2026-03-01 A2",
                                                       "2026-02-28 A1"}));
    EXPECT_EQ(order(0, 2), (std::vector<std::string>{"2026-03-02 A7", "2026-03-02 B1"}));
    EXPECT_EQ(order(5, 5), (std::vector<std::string>{"2026-03-01 A2", "2026-02-28 A1"}));
    EXPECT_TRUE(order(7, 5).empty());
}

// What a run writes is in the index at once: only that section's changed
// texts are read, and the next search finds it.
TEST_F(ArchiveIndexTest, APageWrittenIsFoundByTheNextSearchWithoutACatchUp) {
    write("2026-03-01", "A", {{1, "春耕"}, {2, "夏耘"}});
    EXPECT_EQ(written.pagesIndexed, 2u);
    const fs::path folder = write("2026-03-02", "A", {{1, "秋收"}});
    EXPECT_EQ(written.pagesIndexed, 1u);
    EXPECT_EQ(search("秋收").size(), 1u);

    // Its text read again: the old words are no longer found.
    writeFile(folder / "1.txt", "冬藏");
    written = IndexOpening{};
    ASSERT_EQ(index->sectionWritten(folder, written), std::nullopt);
    EXPECT_EQ(written.pagesIndexed, 1u);
    EXPECT_TRUE(search("秋收").empty());
    EXPECT_EQ(search("冬藏").size(), 1u);
    EXPECT_EQ(search("春耕").size(), 1u);

    // Opened again: nothing read, everything there.
    open();
    EXPECT_FALSE(opening.rebuilt);
    EXPECT_EQ(opening.pagesIndexed, 0u);
    EXPECT_EQ(search("冬藏").size(), 1u);
    EXPECT_EQ(search("夏耘").size(), 1u);
}

// A folder the program gives another name moves one entry: no text is read
// again, and hits show the files where they are now. Unannounced (a run of
// another program), the catalogue notices it the same way.
TEST_F(ArchiveIndexTest, AFolderRenamedByTheProgramIsNotReadAgain) {
    const fs::path today = write("2026-03-01", "A", {{1, "春耕"}, {2, "夏耘"}}, "要闻");
    const fs::path aside = save.path() / "要闻_20260301";
    fs::rename(today, aside);
    written = IndexOpening{};
    ASSERT_EQ(index->folderMoved(today, aside, written), std::nullopt);
    EXPECT_EQ(written.pagesIndexed, 0u);
    const std::vector<SearchHit> hits = search("春耕");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].textPath, "要闻_20260301/1.txt");
    EXPECT_NE(hits[0].snippet.find("【春耕】"), std::string::npos);

    // The next day's edition in the folder's old name, the moved one unannounced.
    const fs::path later = save.path() / "要闻_2";
    fs::rename(aside, later);
    write("2026-03-02", "A", {{1, "秋收"}}, "要闻");
    const SavedArchive archive = catalogue();
    EXPECT_EQ(mended.pagesIndexed, 0u);
    EXPECT_EQ(mended.pagesRemoved, 0u);
    ASSERT_EQ(archive.editions.size(), 2u);
    EXPECT_EQ(archive.editions[1].sections.at(0).folder, later);
    EXPECT_EQ(search("夏耘").at(0).textPath, "要闻_2/2.txt");
    EXPECT_EQ(search("秋收").size(), 1u);
}

// The records are the truth: a record changed by hand, or a folder removed,
// is noticed by its time stamp or its absence when the catalogue is read.
TEST_F(ArchiveIndexTest, TheCatalogueFollowsRecordsChangedByHand) {
    const fs::path news = write("2026-03-01", "A", {{1, "春耕"}, {2, "夏耘"}});
    const fs::path world = write("2026-03-01", "B", {{1, "春耕在国外"}});
    SavedArchive archive = catalogue();
    ASSERT_EQ(archive.editions.size(), 1u);
    EXPECT_EQ(archive.editions[0].pageCount(), 3u);
    EXPECT_EQ(mended.pagesIndexed, 0u);  // in step already: nothing read

    EditionRecord record = recordOf("tsn", "2026-03-01", "A", "版A", 1, 3);
    record.pageImages = {1, 2, 3};
    record.texts = {2, 3};  // page 1's text no longer vouched for; page 3's new
    writeSection(save.path(), news.filename().string(), record, {{2, "夏耘"}, {3, "冬藏"}});
    fs::remove_all(world);
    writeFile(OutputLayout::recordFile(save.path() / "破损"), "not a record");
    archive = catalogue();
    EXPECT_EQ(mended.pagesIndexed, 2u);  // page 2 written again, page 3 new
    EXPECT_EQ(mended.pagesRemoved, 2u);  // page 1 no longer vouched for, 国际's gone
    ASSERT_EQ(archive.editions.size(), 1u);
    EXPECT_EQ(archive.editions[0].pageCount(), 3u);
    EXPECT_EQ(archive.editions[0].sections.size(), 1u);
    EXPECT_EQ(archive.unreadable, std::vector<fs::path>{save.path() / "破损"});
    EXPECT_TRUE(search("春耕").empty());
    EXPECT_EQ(search("冬藏").size(), 1u);

    // As the records say, read directly.
    const SavedArchive direct = readSavedArchive(save.path());
    ASSERT_EQ(direct.editions.size(), 1u);
    EXPECT_EQ(direct.editions[0].sections.at(0).pages.size(), archive.editions[0].sections.at(0).pages.size());
    EXPECT_EQ(direct.unreadable, archive.unreadable);

    catalogue();
    EXPECT_EQ(mended.pagesIndexed + mended.pagesRemoved, 0u);
}

// A program killed while it adds pages leaves the last whole transaction:
// the next open uses the file as it is, without making it anew.
TEST_F(ArchiveIndexTest, AKillWhileAddingLeavesAnIndexTheNextSearchUses) {
    for (int day = 1; day <= 60; ++day) {
        EditionRecord record = recordOf("tsn", std::to_string(20260300 + day), "A", "版A", 1, 3);
        record.pageImages = record.texts = {1, 2, 3};
        writeSection(save.path(), "day" + std::to_string(day), record,
                     {{1, "春耕" + std::string(3000, 'x')}, {2, "夏耘"}, {3, "秋收"}});
    }
    open(ArchiveIndex::Make::anew);
    index.reset();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<ArchiveIndex> own;
        IndexOpening ignored;
        if (ArchiveIndex::open(save.path(), own, ignored)) _exit(1);
        for (int round = 0;; ++round) {
            for (int day = 1; day <= 60; ++day) {
                const fs::path folder = save.path() / ("day" + std::to_string(day));
                writeFile(folder / "1.txt", "春耕" + std::to_string(round) + std::string(3000, 'y'));
                if (own->sectionWritten(folder, ignored)) _exit(1);
                if (round == 0 && day == 5) (void)!::write(ready[1], "r", 1);
            }
        }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(50'000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    open();
    EXPECT_FALSE(opening.rebuilt) << opening.why;
    EXPECT_EQ(search("春耕").size(), 60u);
    EXPECT_EQ(search("夏耘").size(), 60u);
    IndexOpening checked;
    EXPECT_EQ(index->check(checked), std::nullopt);
    EXPECT_FALSE(checked.rebuilt) << checked.why;
}

// Each way an index file goes bad, one after another in the same folder: each
// is set aside under a name of its own, bytes intact, and the index is made
// anew from the texts the records vouch for. A file of another version of
// ours is a cache: made anew without being kept.
TEST_F(ArchiveIndexTest, ADamagedIndexIsSetAsideAndMadeAnewFromTheTexts) {
    EditionRecord record = recordOf("tsn", "2026-03-01", "A", "要闻", 1, 3);
    record.pageImages = {1, 2, 3};
    record.texts = {1, 2, 3};
    writeSection(save.path(), "要闻", record, {{1, "今年春耕比往年早"}, {2, "不是文字\xff\xfe"}, {3, "秋收"}});
    writeFile(save.path() / "要闻" / "4.txt", "春耕");  // not vouched for

    const auto sql = [&](const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(indexFile().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    const struct {
        const char* name;
        std::function<void()> damage;
    } damages[] = {
        {"not a database", [&] { writeFile(indexFile(), "SQLite format 3 but not really"); }},
        {"cut short", [&] { fs::resize_file(indexFile(), fs::file_size(indexFile()) / 2); }},
        {"another program's", [&] { sql("PRAGMA application_id = 7"); }},
        {"a table not ours", [&] { sql("DROP TABLE pages; CREATE TABLE pages(x)"); }},
        {"a folder with a journal", [&] {
             fs::remove(indexFile());
             fs::create_directory(indexFile());
             // Left beside the new index, SQLite would take it as the new index's own.
             writeFile(fs::path(indexFile()) += "-journal", "a hot journal of the damaged file");
         }},
    };

    index.reset();
    fs::remove(indexFile());
    open();
    EXPECT_TRUE(opening.rebuilt);
    EXPECT_EQ(opening.pagesIndexed, 2u);
    ASSERT_EQ(opening.skipped.size(), 1u);
    EXPECT_EQ(opening.skipped[0].file, save.path() / "要闻" / "2.txt");
    EXPECT_EQ(search("春耕").size(), 1u);

    std::vector<fs::path> setAside;
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        index.reset();
        damage();
        std::string bytes;
        if (fs::is_regular_file(indexFile())) bytes = readAll(indexFile());
        open();
        const std::vector<SearchHit> hits = search("春耕");
        // Found on open, or by SQLite during the query (a file cut short).
        const IndexOpening& made = opening.rebuilt ? opening : searched;
        EXPECT_TRUE(made.rebuilt);
        EXPECT_FALSE(made.why.empty());
        ASSERT_TRUE(made.setAside);
        setAside.push_back(*made.setAside);
        if (!bytes.empty()) {
            EXPECT_EQ(readAll(*made.setAside), bytes);
        }
        EXPECT_FALSE(fs::exists(fs::path(indexFile()) += "-journal"));
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].textPath, "要闻/1.txt");
    }
    for (const fs::path& file : setAside) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(setAside[1], fs::path(indexFile()) += ".damaged-2");
    EXPECT_EQ(readAll(fs::path(setAside.back()) += "-journal"), "a hot journal of the damaged file");

    index.reset();
    sql("PRAGMA user_version = 1");
    open();
    EXPECT_TRUE(opening.rebuilt);
    EXPECT_FALSE(opening.setAside);
    EXPECT_EQ(search("春耕").size(), 1u);
}

// Damage nothing looks at on open: SQLite reports it during a query, or a
// check of the whole file finds it; either way the file is set aside and
// made anew, and the query answered from the new one.
TEST_F(ArchiveIndexTest, DamageFoundDuringAQueryOrACheckSetsTheIndexAside) {
    for (int day = 1; day <= 20; ++day) {
        write(std::to_string(20260300 + day), "A", {{1, "春耕" + std::string(2000, 'a' + day % 26)}, {2, "夏耘"}});
    }
    damagePages();
    open();
    EXPECT_FALSE(opening.rebuilt);  // nothing read but the schema
    EXPECT_EQ(search("春耕").size(), 20u);
    EXPECT_TRUE(searched.rebuilt);
    ASSERT_TRUE(searched.setAside);
    EXPECT_NE(searched.why.find("损坏"), std::string::npos) << searched.why;

    damagePages();
    open();
    IndexOpening checked;
    EXPECT_EQ(index->check(checked), std::nullopt);
    EXPECT_TRUE(checked.rebuilt);
    EXPECT_TRUE(checked.setAside);
    EXPECT_EQ(search("夏耘").size(), 20u);
    EXPECT_FALSE(searched.rebuilt);
}

// An index another program is writing is busy, not damaged: it stays where it is.
TEST_F(ArchiveIndexTest, ABusyIndexIsNotSetAside) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(indexFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    index.reset();
    ASSERT_EQ(ArchiveIndex::open(save.path(), index, opening, ArchiveIndex::Make::whenMissing,
                                 std::chrono::milliseconds(100)),
              std::nullopt);  // readers never wait for the writer
    EditionRecord record = recordOf("tsn", "2026-03-01", "A", "要闻", 1, 1);
    record.pageImages = record.texts = {1};
    const fs::path folder = writeSection(save.path(), "要闻", record, {{1, "春耕"}});
    const std::optional<Failure> failure = index->sectionWritten(folder, written);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, Cause::fileBusy);
    EXPECT_FALSE(written.rebuilt);
    EXPECT_FALSE(fs::exists(fs::path(indexFile()) += ".damaged"));
    // The catalogue notices the folder once it can.
    catalogue();
    EXPECT_EQ(mended.pagesIndexed, 1u);
    EXPECT_EQ(search("春耕").size(), 1u);
}

TEST(PageTextFile, OnlyBoundedUtf8TextIsTaken) {
    const struct {
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"春耕\n", "春耕\n"},
        {"\xEF\xBB\xBF春耕", "春耕"},  // the byte order mark dropped
        {"", ""},
        {"\xC3\x28", std::nullopt},
        {"\xED\xA0\x80", std::nullopt},  // a surrogate
        {std::string("春\0耕", 7), std::nullopt},
        {std::string(maxPageTextBytes + 1, 'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto read = pageTextFrom(c.bytes);
        if (c.text) {
            EXPECT_EQ(std::get<std::string>(read), *c.text);
        } else {
            EXPECT_TRUE(std::holds_alternative<TextRefused>(read)) << c.bytes.substr(0, 16);
        }
    }
}

}  // namespace
}  // namespace pagiro::test
