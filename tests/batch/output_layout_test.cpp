/*
 * Checks OutputLayout. It maps a save folder's sections and pages to paths, makes page folders,
 * and keeps an edition record in each claimed section folder. The record lists the page tile
 * addresses and the outputs it vouches for. A section folder must first be claimed for an edition
 * through claimSectionFolder, which the claim helper wraps. Tile, image, text and PDF paths then
 * follow from that folder and a page number. Paths are refused when links lead them out of the
 * save folder, and a record written by one OutputLayout is read by the next one on the same
 * folder.
 */
#include "batch/output_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/file_system.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;

class OutputLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is named after the process id, so anything left under that name is removed
        // first to give each test an empty tree.
        root = fs::temp_directory_path() / ("pagiro-output-layout-" + std::to_string(::getpid()));
        fs::remove_all(root);
        out = root / "out";
        elsewhere = root / "elsewhere";
        fs::create_directories(out);
        fs::create_directories(elsewhere);
    }
    void TearDown() override { fs::remove_all(root); }

    Section section(const std::string& name) const {
        Section s;
        s.name = name;
        s.code = "B";
        return s;
    }

    fs::path root, out, elsewhere;
};

// The section folder, claimed for an edition, with the record that says so.
std::filesystem::path claim(OutputLayout& layout, const Section& section, const Edition& edition = {"tsn", "20261212"}) {
    std::filesystem::path folder;
    std::vector<MovedAside> moved;
    // EXPECT is used rather than ASSERT because ASSERT needs a void function; a failed claim is
    // reported and an empty path is returned.
    EXPECT_EQ(layout.claimSectionFolder(edition, section, folder, moved), std::nullopt);
    // A fresh save folder has nothing to move aside, so any entry here fails the calling test.
    EXPECT_TRUE(moved.empty());
    return folder;
}

TEST_F(OutputLayoutTest, EveryFileOfAPageHasOnePlace) {
    OutputLayout layout(out);
    const std::optional<fs::path> folder = claim(layout, section("经济"));
    // A PageKey pairs the claimed section folder with a page number, and every page path below is
    // derived from it.
    const PageKey page{*folder, 12};
    const fs::path economy = out / pathFromUtf8("经济");
    EXPECT_EQ(*folder, economy);
    EXPECT_EQ(layout.pageFolder(page), economy / "12");
    EXPECT_EQ(layout.tile(page, 5, 6), economy / "12" / "5-6.png");
    // The page image and text sit beside the page folder, not inside it, and the section PDF sits
    // beside the section folder.
    EXPECT_EQ(layout.pageImage(page), economy / "12.png");
    EXPECT_EQ(layout.pageText(page), economy / "12.txt");
    EXPECT_EQ(layout.sectionPdf(*folder), out / pathFromUtf8("经济.pdf"));
    EXPECT_EQ(layout.editionPdf(Edition{"tsn", "20261212"}), out / "tsn_20261212.pdf");
    // A publication or date that would leave the save folder, or an empty publication, gives no
    // edition PDF path.
    for (const Edition& odd : {Edition{"../tsn", "20261212"}, Edition{"tsn", "2026/12"}, Edition{"", "20261212"}}) {
        EXPECT_EQ(layout.editionPdf(odd), std::nullopt) << odd.publication << " " << odd.date;
    }
    // tmpBeside appends .tmp to the whole file name, extension included.
    EXPECT_EQ(OutputLayout::tmpBeside(layout.tile(page, 0, 0)), economy / "12" / "0-0.png.tmp");

    EXPECT_EQ(layout.makePageFolder(page), std::nullopt);
    EXPECT_TRUE(fs::is_directory(economy / "12"));
    EXPECT_EQ(layout.makePageFolder(page), std::nullopt);  // there already
}

// A link on the way would carry every tile of the page out of the save folder.
TEST_F(OutputLayoutTest, ALinkOnTheWayIsRefusedAndNothingIsMadeThroughIt) {
    OutputLayout layout(out);
    const fs::path sectionFolder = claim(layout, section("要闻"));
    struct Case {
        const char* what;
        fs::path link;  // made to point at elsewhere
    };
    // Each case makes one level of the page path a link to elsewhere: first the section folder
    // itself, then the page folder inside a real section folder.
    for (const Case& c : {Case{"section folder", sectionFolder}, Case{"page folder", sectionFolder / "1"}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sectionFolder);
        fs::create_directories(c.link.parent_path());
        fs::create_directory_symlink(elsewhere, c.link);
        const PageKey page{sectionFolder, 1};
        const std::optional<Failure> refused = layout.makePageFolder(page);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->cause, Cause::outsideSaveFolder);
        // value_or supplies a network failure when checkWithin accepts the path, so acceptance
        // fails the comparison instead of reading an empty optional.
        EXPECT_EQ(layout.checkWithin(layout.tile(page, 0, 0)).value_or(Failure{Cause::network, {}}).cause,
                  Cause::outsideSaveFolder);
        // Nothing was created through the link.
        EXPECT_TRUE(fs::is_empty(elsewhere));
        fs::remove(c.link);
    }
}

TEST_F(OutputLayoutTest, AFileWhereAFolderBelongsIsRefused) {
    OutputLayout layout(out);
    const fs::path sectionFolder = claim(layout, section("国内"));
    fs::create_directories(sectionFolder);
    { std::ofstream(sectionFolder / "3") << "not a folder"; }
    const auto refused = layout.makePageFolder(PageKey{sectionFolder, 3});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->cause, Cause::diskError);
    // The user is told where.
    EXPECT_EQ(refused->detail.rfind(utf8FromPath(sectionFolder / "3"), 0), 0u) << refused->detail;
}

TEST_F(OutputLayoutTest, APathOutsideTheSaveFolderIsRefused) {
    const OutputLayout layout(out);
    // The page's folder lies outside the save folder, so it is refused before anything is made.
    EXPECT_EQ(layout.makePageFolder(PageKey{root / "other", 1}).value_or(Failure{Cause::network, {}}).cause,
              Cause::outsideSaveFolder);
    EXPECT_FALSE(fs::exists(root / "other"));
}

// Long tile addresses make a record of more than 64 KiB: the next run reads
// it back, and nothing of the section is moved aside or fetched again.
TEST_F(OutputLayoutTest, ALargeRecordIsReadBackByTheNextRun) {
    const std::string longAddress = "/tiles/" + std::string(600, 'x') + "/";
    fs::path folder;
    {
        OutputLayout layout(out);
        folder = claim(layout, section("要闻"));
        std::vector<MovedAside> moved;
        for (int page = 1; page <= 200; ++page) {
            // Each claimPage adds this page's address to the section record; the record's size is
            // measured only after this layout is gone.
            ASSERT_EQ(layout.claimPage(PageKey{folder, page}, longAddress + std::to_string(page), moved), std::nullopt);
        }
        EXPECT_TRUE(moved.empty());
    }
    ASSERT_GT(fs::file_size(OutputLayout::recordFile(folder)), 64u * 1024u);
    OutputLayout next(out);
    EXPECT_EQ(claim(next, section("要闻")), folder);  // nothing moved aside (claim checks)
    std::vector<MovedAside> moved;
    // Claiming a page with the address already recorded moves nothing aside.
    EXPECT_EQ(next.claimPage(PageKey{folder, 200}, longAddress + "200", moved), std::nullopt);
    EXPECT_TRUE(moved.empty());
}

}  // namespace
}  // namespace pagiro

namespace pagiro {
namespace {

// A page whose tile address changed loses every output made from its old
// image; the record written then still reads back, so the next run does not
// take the folder for one nobody can vouch for.
TEST_F(OutputLayoutTest, APageClaimedAnewLeavesARecordTheNextRunReads) {
    OutputLayout layout(out);
    const fs::path folder = claim(layout, section("经济"));
    const PageKey page{folder, 1};
    std::vector<MovedAside> moved;
    ASSERT_EQ(layout.claimPage(page, "/tiles/old_", moved), std::nullopt);
    // The outputs are written by hand and then reported to the layout, which records them as
    // vouched for.
    std::ofstream(layout.pageImage(page)) << "png";
    std::ofstream(layout.pageText(page)) << "text";
    std::ofstream(layout.pageWords(page)) << "<alto/>";
    ASSERT_EQ(layout.pageImageWritten(page), std::nullopt);
    ASSERT_EQ(layout.pageTextWritten(page, true), std::nullopt);
    EXPECT_TRUE(layout.vouchesForPageWords(page));
    // The edition PDF is recorded as made from page 1 of this folder.
    ASSERT_EQ(layout.editionPdfWritten({{folder, {1}, {}}}), std::nullopt);

    // A new address for the same page drops the text, words and edition PDF entries from the
    // record, and the record still parses.
    ASSERT_EQ(layout.claimPage(page, "/tiles/new_", moved), std::nullopt);
    const std::optional<EditionRecord> record = readEditionRecord(OutputLayout::recordFile(folder));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->texts.empty());
    EXPECT_TRUE(record->words.empty());
    EXPECT_TRUE(record->editionPdf.empty());
}

}  // namespace
}  // namespace pagiro
