// The full-text index: Chinese words of two characters found, what the user
// types taken as text and never as query syntax, hits newest first, a page's
// row replaced, and a damaged index file set aside and made anew from the
// texts the records vouch for.

#include "archive/archive_index.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "archive/page_text_file.h"
#include "archive_fixture.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

IndexedPage pageOf(const std::string& date, const std::string& code, int page, const std::string& text) {
    return IndexedPage{{"tsn", date, code, "版" + code, page, code + "00" + std::to_string(page), "", ""}, text};
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ArchiveIndexTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open() {
        index.reset();
        opening = IndexOpening{};
        ASSERT_EQ(ArchiveIndex::open(save.path(), index, opening), std::nullopt);
        ASSERT_TRUE(index);
    }

    std::vector<SearchHit> search(std::string_view words) {
        std::vector<SearchHit> hits;
        const std::optional<Failure> failure = index->search(words, 100, hits);
        EXPECT_EQ(failure, std::nullopt) << words;
        return hits;
    }

    fs::path indexFile() const { return save.path() / archiveIndexName; }

    ScratchFolder save{"archive-index-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    std::unique_ptr<ArchiveIndex> index;
    IndexOpening opening;
};

TEST_F(ArchiveIndexTest, ChineseWordsOfTwoCharactersFoundWithTheWordsAroundThem) {
    ASSERT_EQ(index->indexPage(pageOf("2026-03-01", "A", 1,
                                      "今年春耕比往年早。\n农民们在田里忙着播种，PDF 版的说明也已发到村里。")),
              std::nullopt);
    ASSERT_EQ(index->indexPage(pageOf("2026-03-01", "A", 2, "耕春两个字倒过来，不是那个词。")), std::nullopt);

    const std::vector<SearchHit> hits = search("春耕");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].page, 1);
    EXPECT_EQ(hits[0].pageCode, "A001");
    EXPECT_EQ(hits[0].sectionName, "版A");
    // The page's own characters, the hit marked, the line break gone, no spaces put in.
    EXPECT_NE(hits[0].snippet.find("今年【春耕】比往年早。农民们"), std::string::npos) << hits[0].snippet;

    EXPECT_EQ(search("播种").size(), 1u);
    EXPECT_EQ(search("pdf").size(), 1u);  // letters fold their case
    EXPECT_EQ(search("耕").size(), 2u);
    EXPECT_TRUE(search("春耕比往年晚").empty());
}

TEST_F(ArchiveIndexTest, WhatTheUserTypesIsTextNeverQuerySyntax) {
    ASSERT_EQ(index->indexPage(pageOf("2026-03-01", "A", 1, "春耕 AND 秋收 NOT 冬藏，text:夏耘 (NEAR) \"引号\"")),
              std::nullopt);
    ASSERT_EQ(index->indexPage(pageOf("2026-03-01", "A", 2, "春耕秋收")), std::nullopt);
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

TEST_F(ArchiveIndexTest, HitsNewestFirstThenBySectionCodeAndPage) {
    const std::tuple<const char*, const char*, int> pages[] = {
        {"2026-03-01", "A", 2}, {"2026-03-02", "AA", 1}, {"2026-03-02", "B", 3},
        {"2026-02-28", "A", 1}, {"2026-03-02", "B", 1},  {"2026-03-02", "A", 7},
    };
    for (const auto& [date, code, page] : pages) {
        ASSERT_EQ(index->indexPage(pageOf(date, code, page, "春耕")), std::nullopt);
    }
    std::vector<std::string> order;
    for (const SearchHit& hit : search("春耕")) order.push_back(hit.date + " " + hit.sectionCode + std::to_string(hit.page));
    EXPECT_EQ(order, (std::vector<std::string>{"2026-03-02 A7", "2026-03-02 B1", "2026-03-02 B3", "2026-03-02 AA1",
                                               "2026-03-01 A2", "2026-02-28 A1"}));
}

TEST_F(ArchiveIndexTest, APageIndexedAgainReplacesItsRow) {
    ASSERT_EQ(index->indexPage(pageOf("2026-03-01", "A", 1, "春耕")), std::nullopt);
    ASSERT_EQ(index->indexPage(pageOf("2026-03-01", "A", 1, "秋收")), std::nullopt);
    EXPECT_TRUE(search("春耕").empty());
    EXPECT_EQ(search("秋收").size(), 1u);
}

// Texts written, changed or gone while the index was closed (by a run that
// did not tell it) are in it once it is opened again, without a rebuild.
TEST_F(ArchiveIndexTest, OpenedAgainItFollowsTheRecords) {
    EditionRecord news = recordOf("tsn", "2026-03-01", "A", "要闻", 1, 2);
    news.pageImages = {1, 2};
    news.texts = {1};
    writeSection(save.path(), "要闻", news, {{1, "春耕"}});
    EditionRecord world = recordOf("tsn", "2026-03-01", "B", "国际", 1, 1);
    world.pageImages = world.texts = {1};
    writeSection(save.path(), "国际", world, {{1, "春耕在国外"}});
    open();
    EXPECT_EQ(opening.pagesIndexed, 2u);
    EXPECT_EQ(search("春耕").size(), 2u);

    index.reset();
    news.texts = {1, 2};
    writeSection(save.path(), "要闻", news, {{1, "秋收的日子"}, {2, "冬藏"}});
    fs::remove_all(save.path() / "国际");
    open();
    EXPECT_FALSE(opening.rebuilt);
    EXPECT_EQ(opening.pagesIndexed, 2u);
    EXPECT_EQ(opening.pagesRemoved, 1u);
    EXPECT_TRUE(search("春耕").empty());
    EXPECT_EQ(search("秋收").size(), 1u);
    EXPECT_EQ(search("冬藏").size(), 1u);

    index.reset();
    open();  // nothing changed: nothing read
    EXPECT_EQ(opening.pagesIndexed, 0u);
    EXPECT_EQ(opening.pagesRemoved, 0u);

    index.reset();
    writeFile(save.path() / "要闻" / "2.txt", "冬藏\xff");  // no longer text: its old words go too
    open();
    EXPECT_EQ(opening.skipped.size(), 1u);
    EXPECT_TRUE(search("冬藏").empty());
}

// Each way an index file goes bad, one after another in the same folder: each
// is set aside under a name of its own, bytes intact, and the index is made
// anew from the texts the records vouch for.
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
        {"text and index differ", [&] { sql("UPDATE page_text_content SET c0 = '别的字'"); }},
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
        EXPECT_TRUE(opening.rebuilt);
        EXPECT_FALSE(opening.why.empty());
        ASSERT_TRUE(opening.setAside);
        setAside.push_back(*opening.setAside);
        if (!bytes.empty()) {
            EXPECT_EQ(readAll(*opening.setAside), bytes);
        }
        EXPECT_FALSE(fs::exists(fs::path(indexFile()) += "-journal"));
        const std::vector<SearchHit> hits = search("春耕");
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].textPath, "要闻/1.txt");
        EXPECT_EQ(hits[0].imagePath, "要闻/1.png");
    }
    for (const fs::path& file : setAside) EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(setAside[1], fs::path(indexFile()) += ".damaged-2");
    EXPECT_EQ(readAll(fs::path(setAside.back()) += "-journal"), "a hot journal of the damaged file");
}

// An index another program holds is busy, not damaged: it stays where it is.
TEST_F(ArchiveIndexTest, ABusyIndexIsNotSetAside) {
    index.reset();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(indexFile().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::optional<Failure> failure =
        ArchiveIndex::open(save.path(), index, opening, std::chrono::milliseconds(100));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, Cause::fileBusy);
    EXPECT_FALSE(opening.setAside);
    EXPECT_FALSE(fs::exists(fs::path(indexFile()) += ".damaged"));
    open();
    EXPECT_FALSE(opening.rebuilt);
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
