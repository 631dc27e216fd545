// What is saved, read from the records alone: the editions newest first,
// their sections in code order, what is missing, and the records that
// cannot be read named instead of guessed at.

#include "archive/saved_archive.h"

#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

EditionRecord withImages(EditionRecord record) {
    for (const auto& [page, address] : record.tileAddresses) record.pageImages.insert(page);
    return record;
}

std::vector<int> missingPages(const SavedSection& section) {
    std::vector<int> missing;
    for (const SavedPage& page : section.pages) {
        if (!page.image) missing.push_back(page.page);
    }
    return missing;
}

TEST(SavedArchive, EditionsNewestFirstWithWhatIsMissing) {
    const ScratchFolder save("saved-archive");
    const fs::path& root = save.path();
    // Today's edition: three sections, written in an order that is not the codes'.
    EditionRecord economy = withImages(recordOf("tsn", "2026-12-12", "AA", "经济", 1, 2));
    writeSection(root, "经济", economy);
    EditionRecord news = withImages(recordOf("tsn", "2026-12-12", "A", "要闻", 1, 4));
    news.texts = {1, 2};
    news.sectionPdf = {1, 2, 3, 4};
    const fs::path newsFolder = writeSection(root, "要闻", news, {{1, "一"}, {2, "二"}});
    fs::remove(newsFolder / "3.png");  // deleted by hand: the record still vouches for it
    fs::remove(newsFolder / "2.txt");
    EditionRecord world = recordOf("tsn", "2026-12-12", "B", "国际", 1, 2);
    world.pageImages = {1};
    const fs::path worldFolder = writeSection(root, "国际", world);
    writeFile(worldFolder / "2.png", "png");  // on disk, but never vouched for
    // An older edition of the same section, moved aside by a later run.
    writeSection(root, "要闻_2026-12-11", withImages(recordOf("tsn", "2026-12-11", "A", "要闻", 1, 1)));
    // Folders that are not an edition's.
    fs::create_directories(root / "照片");
    writeFile(root / "损坏" / ".pagiro-edition", "pagiro-edition\t3\ngarbage");
    fs::create_directories(root / "链接");
    fs::create_symlink(newsFolder / ".pagiro-edition", root / "链接" / ".pagiro-edition");

    const SavedArchive archive = readSavedArchive(root);

    EXPECT_FALSE(archive.failure);
    ASSERT_EQ(archive.editions.size(), 2u);
    const SavedEdition& today = archive.editions[0];
    EXPECT_EQ(today.date, "2026-12-12");
    EXPECT_EQ(today.publication, "tsn");
    ASSERT_EQ(today.sections.size(), 3u);
    EXPECT_EQ(today.sections[0].name, "要闻");
    EXPECT_EQ(today.sections[1].name, "国际");
    EXPECT_EQ(today.sections[2].name, "经济");
    EXPECT_EQ(today.pageCount(), 8u);
    EXPECT_EQ(missingPages(today.sections[0]), std::vector<int>{3});
    EXPECT_EQ(missingPages(today.sections[1]), std::vector<int>{2});
    EXPECT_TRUE(missingPages(today.sections[2]).empty());
    EXPECT_TRUE(today.sections[0].pages[0].text);
    EXPECT_FALSE(today.sections[0].pages[1].text);  // vouched for, not there
    EXPECT_FALSE(today.sections[0].pages[2].text);  // never written
    EXPECT_EQ(today.sections[0].pdfPages, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(today.sections[1].pdfPages.empty());
    EXPECT_EQ(today.sections[0].pages[2].code, "A003");
    EXPECT_EQ(today.sections[0].folder, newsFolder);

    const SavedEdition& older = archive.editions[1];
    EXPECT_EQ(older.date, "2026-12-11");
    ASSERT_EQ(older.sections.size(), 1u);
    EXPECT_EQ(older.sections[0].folder, root / "要闻_2026-12-11");
    EXPECT_TRUE(missingPages(older.sections[0]).empty());

    EXPECT_EQ(archive.unreadable, (std::vector<fs::path>{root / "损坏", root / "链接"}));
}

TEST(SavedArchive, EditionPdfOnlyWhenEverySectionVouchesAndItIsThere) {
    const ScratchFolder save("saved-archive-pdf");
    const fs::path& root = save.path();
    EditionRecord first = withImages(recordOf("tsn", "2026-12-12", "A", "要闻", 1, 2));
    first.editionPdf = {1, 2};
    writeSection(root, "要闻", first);
    EditionRecord second = withImages(recordOf("tsn", "2026-12-12", "B", "国际", 1, 1));
    writeSection(root, "国际", second);
    writeFile(root / "tsn_2026-12-12.pdf", "%PDF");

    EXPECT_FALSE(readSavedArchive(root).editions.at(0).editionPdf);  // 国际 does not name its page in it
    second.editionPdf = {1};
    writeSection(root, "国际", second);
    EXPECT_TRUE(readSavedArchive(root).editions.at(0).editionPdf);
    fs::remove(root / "tsn_2026-12-12.pdf");
    EXPECT_FALSE(readSavedArchive(root).editions.at(0).editionPdf);
}

TEST(SavedArchive, PageCodeFromTheTileAddressOnlyWhenItShowsThePage) {
    const struct {
        std::string address;
        int page;
        std::string code;
    } cases[] = {
        {"/tiles/2026-12-12/A003_", 3, "A003"},
        {"/tiles/2026-12-12/B012_", 12, "B012"},
        {"/tiles/2026-12-12/A004_", 3, "3"},  // another page's number
        {"/tiles/2026-12-12/", 3, "3"},
        {"/tiles/x/页3_", 3, "3"},             // not a plain code
    };
    for (const auto& c : cases) {
        const ScratchFolder save("saved-archive-code");
        EditionRecord record = recordOf("tsn", "2026-12-12", "A", "要闻", 1, 0);
        record.tileAddresses[c.page] = c.address;
        writeSection(save.path(), "要闻", record);
        const SavedArchive archive = readSavedArchive(save.path());
        EXPECT_EQ(archive.editions.at(0).sections.at(0).pages.at(0).code, c.code) << c.address;
    }
}

TEST(SavedArchive, NoSaveFolderHoldsNothing) {
    const SavedArchive archive = readSavedArchive("/nonexistent/pagiro-save-folder");
    EXPECT_TRUE(archive.editions.empty());
    EXPECT_FALSE(archive.failure);
}

}  // namespace
}  // namespace pagiro::test
