/*
 * These tests check SectionFolders, which maps each section to its own folder directly below an
 * output directory. Unsafe characters become "_", and a clash is resolved by appending the section
 * code and then a counter. Names are cut to at most 200 bytes, and the same section always gets
 * the same folder back, also from a new SectionFolders on the same directory. Each test runs in a
 * fresh temporary directory that is removed afterwards.
 */
#include "batch/section_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/file_system.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;

// Only the name and code vary, since those alone decide the folder.
Section section(std::string name, std::string code) {
    return Section{.grpi = "1", .code = std::move(code), .name = std::move(name), .start = "A001", .end = "A004",
                   .target = "_self", .main = "0"};
}

class SectionFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run in parallel out of each other's
        // directories.
        out = fs::temp_directory_path() / ("pagiro-section-folders-" + std::to_string(::getpid()));
        fs::create_directories(out);
    }
    void TearDown() override { fs::remove_all(out); }

    fs::path out;
};

TEST_F(SectionFoldersTest, OrdinaryNamesStayAsTheSiteGivesThem) {
    SectionFolders folders(out);
    const auto economy = folders.folderFor(section("经济", "B"));
    // The folder is optional, so it is asserted before it is read.
    ASSERT_TRUE(economy);
    // pathFromUtf8 builds the expected path the way the code does for a non-ASCII name.
    EXPECT_EQ(*economy, out / pathFromUtf8("经济"));
    // A later run finds the same folder again.
    EXPECT_EQ(SectionFolders(out).folderFor(section("经济", "B")), economy);
}

TEST_F(SectionFoldersTest, TwoSectionsNeverShareAFolder) {
    SectionFolders folders(out);
    const auto slash = folders.folderFor(section("a/b", "A"));
    const auto underscore = folders.folderFor(section("a_b", "B"));
    const auto colon = folders.folderFor(section("a:b", "B"));
    const auto upper = folders.folderFor(section("A_B", "C"));  // one folder where case is ignored
    ASSERT_TRUE(slash && underscore && colon && upper);
    // Worked order: "a/b" takes "a_b"; "a_b" would clash, so the code "B" is appended; "a:b" also
    // becomes "a_b", and "a_b_B" is taken, so it gets "_2"; "A_B" clashes with "a_b" where case is
    // ignored, so it gets "_C".
    EXPECT_EQ(*slash, out / "a_b");
    EXPECT_EQ(*underscore, out / "a_b_B");
    EXPECT_EQ(*colon, out / "a_b_B_2");
    EXPECT_EQ(*upper, out / "A_B_C");
    // The same section asked again keeps its folder, whatever came between.
    EXPECT_EQ(folders.folderFor(section("a_b", "B")), underscore);
    EXPECT_EQ(folders.folderFor(section("a/b", "A")), slash);
    EXPECT_EQ(folders.folderFor(section("a:b", "B")), colon);
}

TEST_F(SectionFoldersTest, HostileNamesGetTheirOwnFolderInsideTheOutput) {
    // 300 bytes, beyond the 200-byte cap, so cutting is exercised.
    const std::string longName(300, 'x');
    const std::vector<Section> sections = {
        section("..", "A"),
        section(".", "B"),
        section("", "C"),
        section("\x80/..", "D"),
        section("../../x", "E"),
        section("..\\..\\x", "F"),
        section("/etc", "G"),
        section("CON", "H"),
        section("con.txt", "I"),
        section(longName, "J"),
        section(longName + "2", "K"),                 // differs only past byte 200
        section(std::string(198, 'x') + "经济", "L"),  // cut on a character boundary
        section("..", "../../../M"),                  // the appended code is made safe too
        section("..", "../../../M"),
        section(std::string(250, 'y'), std::string(300, 'z')),
        section(std::string(250, 'y'), std::string(300, 'z') + "!"),
    };
    SectionFolders folders(out);
    std::set<fs::path> seen;
    for (const Section& s : sections) {
        SCOPED_TRACE(s.name.substr(0, 40) + " / " + s.code.substr(0, 20));
        const auto folder = folders.folderFor(s);
        ASSERT_TRUE(folder);
        // Every folder must be a direct child of the output directory, never "." or "..", and at
        // most 200 bytes long whatever the name or code.
        EXPECT_EQ(folder->parent_path(), out);
        EXPECT_TRUE(isInside(out, *folder));
        EXPECT_LE(folder->filename().string().size(), 200u);
        EXPECT_TRUE(folder->filename() != "." && folder->filename() != "..");
        seen.insert(*folder);
    }
    // One folder per distinct section: the repeated one shares with itself only.
    EXPECT_EQ(seen.size(), sections.size() - 1);
}

}  // namespace
}  // namespace pagiro
