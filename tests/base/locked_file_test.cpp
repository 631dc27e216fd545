/*
 * Checks LockedFile and LockFile on real files in a fresh temporary folder per test. LockedFile
 * opens a path for positional and sequential reads and writes, truncation and closing. It holds an
 * exclusive lock that a second open, even in the same process, sees as fileBusy. LockFile takes a
 * lock file by name and removes it when its holder goes, but only if the name is still its own.
 * The cases also cover moving a held file, refusing symbolic links before anything is touched, and
 * a missing folder.
 */
#include "base/locked_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pagiro {
namespace {

namespace fs = std::filesystem;

class LockedFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pagiro-locked-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    static void write(const fs::path& path, const std::string& content) {
        // Binary mode keeps the bytes exact, which matters when zero bytes are compared later.
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path base_;
};

// Opening keeps what is there; positional and sequential writes and reads
// meet in the same bytes.
TEST_F(LockedFileTest, KeepsTheBytesAndWritesWhereAsked) {
    const fs::path path = base_ / "a.tmp";
    write(path, "0123456789");
    LockedFile file;
    ASSERT_EQ(file.open(path), std::nullopt);
    std::int64_t size = 0;
    ASSERT_EQ(file.size(size), std::nullopt);
    EXPECT_EQ(size, 10);
    // write uses the current position, which is 0 after open, so "ab" overwrites the first two
    // bytes.
    EXPECT_EQ(file.write("ab", 2), std::nullopt);
    EXPECT_EQ(file.writeAt("XY", 2, 8), std::nullopt);
    // The 10-byte file grows to 13 bytes; readAt reports 13 through got even though the buffer
    // holds 16.
    EXPECT_EQ(file.writeAt("!", 1, 12), std::nullopt);   // past the end: a hole of zeros
    char back[16] = {};
    std::size_t got = 0;
    ASSERT_EQ(file.readAt(back, sizeof back, 0, got), std::nullopt);
    EXPECT_EQ(std::string(back, got), std::string("ab234567XY\0\0!", 13));
    // Truncating to 4 keeps "ab23", which the file on disk shows once it is closed.
    EXPECT_EQ(file.truncate(4), std::nullopt);
    EXPECT_EQ(file.close(), std::nullopt);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(read(path), "ab23");
}

// One writer at a time, in this process too; the lock goes with the file,
// whichever owner holds it.
TEST_F(LockedFileTest, SecondWriterIsBusyUntilTheFirstLetsGo) {
    const fs::path path = base_ / "b.tmp";
    LockedFile first;
    ASSERT_EQ(first.open(path), std::nullopt);
    // Moving hands over both the open file and its lock: first reports closed, and the lock stays
    // held through moved.
    LockedFile moved(std::move(first));
    EXPECT_FALSE(first.isOpen());
    LockedFile second;
    // A refused open leaves second closed, so the same object can try again later.
    EXPECT_EQ(second.open(path), (Failure{Cause::fileBusy, {}}));
    EXPECT_FALSE(second.isOpen());
    { LockedFile gone(std::move(moved)); }
    EXPECT_EQ(second.open(path), std::nullopt);
}

// A lock file is gone once its holder lets go; one that was turned away, or
// one whose name was given to another holder since, removes nothing.
TEST_F(LockedFileTest, ALockFileGoesWithItsHolderAndOnlyWithIt) {
    const fs::path path = base_ / ".lock";
    {
        LockFile first;
        ASSERT_EQ(first.take(path), std::nullopt);
        EXPECT_TRUE(first.held());
        {
            LockFile second;
            EXPECT_EQ(second.take(path), (Failure{Cause::fileBusy, {}}));
            EXPECT_FALSE(second.held());
        }
        // The refused second taker leaves the holder's lock file in place when it goes.
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));

    LockFile later;
    {
        LockFile first;
        ASSERT_EQ(first.take(path), std::nullopt);
        // Renaming the held file away frees the name, so later takes a new lock file there. When
        // first goes, it must leave later's file alone, which still exists afterwards and still
        // blocks third.
        fs::rename(path, base_ / ".lock.moved");
        ASSERT_EQ(later.take(path), std::nullopt);
    }
    EXPECT_TRUE(fs::exists(path));
    LockFile third;
    EXPECT_EQ(third.take(path), (Failure{Cause::fileBusy, {}}));
}

TEST_F(LockedFileTest, SymlinkIsRefusedAndWhatItPointsAtUntouched) {
    const fs::path victim = base_ / "victim";
    write(victim, "precious");
    struct Case {
        const char* name;
        fs::path pointsAt;
    };
    // A link to an existing file and a dangling link are both refused as outsideSaveFolder.
    const Case cases[] = {{"to a file", victim}, {"dangling", base_ / "nothing"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = base_ / ("link" + std::to_string(n++) + ".tmp");
        fs::create_symlink(c.pointsAt, link);
        LockedFile file;
        const std::optional<Failure> refused = file.open(link);
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->cause, Cause::outsideSaveFolder);
        EXPECT_FALSE(file.isOpen());
    }
    // victim keeps its content and the dangling link's target is never created, so open neither
    // wrote through a link nor created anything through one.
    EXPECT_EQ(read(victim), "precious");
    EXPECT_FALSE(fs::exists(base_ / "nothing"));
}

TEST_F(LockedFileTest, MissingFolderIsADiskError) {
    LockedFile file;
    // The folder "no" does not exist, and open does not make missing folders.
    const std::optional<Failure> failure = file.open(base_ / "no" / "c.tmp");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause, Cause::diskError);
}

}  // namespace
}  // namespace pagiro
