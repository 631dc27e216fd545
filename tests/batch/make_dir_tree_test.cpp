/*
 * Checks makeDirTree, which takes a path in system text by reference and creates every missing
 * level. It returns 0 when the folder already existed, 1 when it made one or more levels, and -1
 * on failure. On success the path is left ending in exactly one separator. On failure only a
 * trailing separator is removed, and the levels the failing call made are removed again. Names
 * built with test::gbk start in the system encoding and are checked on disk under their UTF-8
 * form.
 */
#include "batch/make_dir_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "batch/file_system.h"
#include "support/gbk.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;

class MakeDirTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pagiro-dirs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override { fs::remove_all(base_); }

    // System text for a path below the temporary base.
    Text under(const Text& relative) const { return base_.string() + pathSeparator + relative; }
    std::size_t entriesBelowBase() const {
        return static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(base_), {}));
    }

    fs::path base_;
};

const Text sep(1, pathSeparator);

TEST_F(MakeDirTree, ExistingDirectoryGivesZeroAndATrailingSeparator) {
    // Both the bare path and one already ending in a separator come back with exactly one
    // separator.
    for (const Text& suffix : {Text{}, sep}) {
        Text path = base_.string() + suffix;
        EXPECT_EQ(makeDirTree(path), 0);
        EXPECT_EQ(path, base_.string() + sep);
    }
    EXPECT_EQ(entriesBelowBase(), 0u);
}

TEST_F(MakeDirTree, MissingLevelsAreCreatedFromTheTopDown) {
    Text one = under("last");
    EXPECT_EQ(makeDirTree(one), 1);
    EXPECT_EQ(one, under("last") + sep);
    EXPECT_TRUE(fs::is_directory(base_ / "last"));

    Text three = under("a" + sep + "b" + sep + "c" + sep);
    // Creating three levels still returns 1, not a count of levels.
    EXPECT_EQ(makeDirTree(three), 1);
    EXPECT_EQ(three, under("a" + sep + "b" + sep + "c") + sep);
    EXPECT_TRUE(fs::is_directory(base_ / "a" / "b" / "c"));
}

TEST_F(MakeDirTree, SystemTextBecomesAUtf8NameOnDisk) {
    Text path = under(test::gbk("要闻") + sep + "3");
    EXPECT_EQ(makeDirTree(path), 1);
    EXPECT_TRUE(fs::is_directory(base_ / "\xE8\xA6\x81\xE9\x97\xBB" / "3"));
    // isDirectory takes the same system text and finds the folder under its converted name.
    EXPECT_TRUE(isDirectory(under(test::gbk("要闻"))));
}

TEST_F(MakeDirTree, RefusedLevelRollsBackWhatThisCallCreated) {
    const Text refused(300, 'x');  // longer than any file system allows, even for root
    Text path = under("new" + sep + refused + sep);
    EXPECT_EQ(makeDirTree(path), -1);
    // The failed call removes the trailing separator and adds none.
    EXPECT_EQ(path, under("new" + sep + refused));  // only the trailing separator removed
    EXPECT_FALSE(fs::exists(base_ / "new"));
    // The rollback stops at base_, which existed before the call.
    EXPECT_TRUE(fs::is_directory(base_));

    fs::create_directory(base_ / "kept");
    Text underExisting = under("kept" + sep + refused);
    EXPECT_EQ(makeDirTree(underExisting), -1);
    EXPECT_TRUE(fs::is_directory(base_ / "kept"));  // existed before: stays
    EXPECT_EQ(entriesBelowBase(), 1u);
}

TEST_F(MakeDirTree, FileInTheWayAndBlankPathFail) {
    std::ofstream(base_ / "file") << "x";
    Text blocked = under("file" + sep + "below");
    EXPECT_EQ(makeDirTree(blocked), -1);
    Text exactlyTheFile = under("file");
    EXPECT_EQ(makeDirTree(exactlyTheFile), -1);
    EXPECT_TRUE(fs::is_regular_file(base_ / "file"));

    // Each blank text is refused and left exactly as it was given.
    for (Text blank : {Text{}, Text("   "), Text("\xA1\xA1 ")}) {
        const Text before = blank;
        EXPECT_EQ(makeDirTree(blank), -1);
        EXPECT_EQ(blank, before);
    }
}

TEST_F(MakeDirTree, RelativePathTakesItsFirstLevelAsExisting) {
    const fs::path previous = fs::current_path();
    // A relative path resolves against the working directory. Both results are saved and the
    // directory is restored before any check runs.
    fs::current_path(base_);
    fs::create_directory("rel");
    Text path = "rel" + sep + "x" + sep + "y";
    const int created = makeDirTree(path);
    Text missingFirst = "absent" + sep + "x";
    // The first level of a relative path must already exist: absent is not created, and the call
    // fails.
    const int refused = makeDirTree(missingFirst);
    fs::current_path(previous);

    EXPECT_EQ(created, 1);
    EXPECT_TRUE(fs::is_directory(base_ / "rel" / "x" / "y"));
    EXPECT_EQ(refused, -1);
    EXPECT_FALSE(fs::exists(base_ / "absent"));
}

}  // namespace
}  // namespace pagiro
