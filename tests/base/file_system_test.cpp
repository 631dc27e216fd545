/*
 * Checks the base file-system helpers against a real folder on disk: UTF-8 path conversion, a
 * rename that will not replace an existing file, the inside-a-folder test, making chains of
 * folders with rollback, and the mapping from errno values to failure causes. Each test gets its
 * own folder from mkdtemp, and the folder is removed afterwards. Because every test starts from an
 * empty base_, entriesBelowBase counts exactly what a call left behind. Results are compared as
 * std::optional<Failure>, where nullopt means success.
 */
#include "base/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace pagiro {
namespace {

namespace fs = std::filesystem;

class FileSystem : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a mutable
        // std::string passed through data() before it is copied into base_.
        std::string pattern = (fs::temp_directory_path() / "pagiro-base-XXXXXX").string();
        // A fatal failure in SetUp skips the test body, so no test runs against an empty base_.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    static void write(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts every file, folder and link below base_ at any depth, but not base_ itself, so an
    // untouched base gives zero.
    std::size_t entriesBelowBase() const {
        return static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(base_), {}));
    }

    fs::path base_;
};

TEST_F(FileSystem, Utf8NamesAreTheBytesOnDisk) {
    const fs::path path = base_ / pathFromUtf8("要闻");
    ASSERT_EQ(makeFolders(path), std::nullopt);
    // The folder is looked up by its raw byte spelling rather than through pathFromUtf8, so the
    // check fails if the name was stored in any other encoding.
    EXPECT_TRUE(fs::is_directory(base_ / "\xE8\xA6\x81\xE9\x97\xBB"));
    EXPECT_EQ(utf8FromPath(path.filename()), "要闻");
}

TEST_F(FileSystem, RenameNeverReplacesAFileThatIsThere) {
    const fs::path tmp = base_ / "0-0.png.tmp";
    const fs::path target = base_ / "0-0.png";
    write(tmp, "new");
    write(target, "kept");

    // While both files exist, the rename is refused with renameRefused and an empty detail, and
    // neither file's content changes.
    EXPECT_EQ(renameNoReplace(tmp, target), (Failure{Cause::renameRefused, {}}));
    EXPECT_EQ(read(target), "kept");
    EXPECT_EQ(read(tmp), "new");

    fs::remove(target);
    // Once the target is gone, the same call succeeds and moves the content across, leaving no
    // temporary file.
    EXPECT_EQ(renameNoReplace(tmp, target), std::nullopt);
    EXPECT_EQ(read(target), "new");
    EXPECT_FALSE(fs::exists(tmp));

    // tmp no longer exists after the successful rename, so this call fails as a diskError with
    // some detail text.
    const std::optional<Failure> missing = renameNoReplace(tmp, base_ / "other.png");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->cause, Cause::diskError);
    EXPECT_FALSE(missing->detail.empty());
}

TEST_F(FileSystem, InsideMeansBelowTheFolderAfterResolving) {
    const fs::path out = base_ / "out";
    fs::create_directories(out / "A");
    fs::create_symlink(base_, out / "escape");
    const struct {
        fs::path path;
        bool inside;
    } cases[] = {
        {out / "A", true},
        {out / "A" / "1" / "0-0.png", true},  // need not exist yet
        {out / "new" / ".." / "B", true},
        {out, false},  // the folder itself
        {out / "", false},
        {out / "A" / "..", false},
        {out / ".." / "out2", false},
        {out / "A" / ".." / ".." / "x", false},
        {base_ / "out2" / "x", false},  // shares the folder's name as a prefix
        {out / "escape" / "x", false},  // a link that leads out
        {"/", false},
    };
    // Links and .. are resolved before comparing, and only paths strictly below out count. So
    // out/new/../B is inside although new does not exist, while out/A/.. resolves to out itself
    // and is outside. base_/out2/x shows that whole path components are compared, not string
    // prefixes.
    for (const auto& c : cases) EXPECT_EQ(isInside(out, c.path), c.inside) << c.path;
    // A trailing separator on the folder changes nothing, and an empty folder contains no path.
    EXPECT_TRUE(isInside(out / "", out / "A"));
    EXPECT_FALSE(isInside({}, out));
}

TEST_F(FileSystem, MakeFoldersCreatesEveryMissingLevel) {
    // A folder that already exists succeeds with or without a trailing separator and creates
    // nothing.
    EXPECT_EQ(makeFolders(base_), std::nullopt);
    EXPECT_EQ(makeFolders(base_ / ""), std::nullopt);
    EXPECT_EQ(entriesBelowBase(), 0u);

    EXPECT_EQ(makeFolders(base_ / "a" / "b" / "c" / ""), std::nullopt);
    EXPECT_TRUE(fs::is_directory(base_ / "a" / "b" / "c"));
    EXPECT_EQ(makeFolders(base_ / "a" / "b" / "c"), std::nullopt);
}

TEST_F(FileSystem, RefusedLevelTakesBackWhatThisCallMade) {
    // The first two levels are made before the last level fails, which gives the rollback
    // something to undo.
    const std::string refused(300, 'x');  // longer than any file system allows
    std::optional<Failure> failure = makeFolders(base_ / "new" / "deeper" / refused);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->cause, Cause::diskError);
    EXPECT_FALSE(fs::exists(base_ / "new"));

    fs::create_directory(base_ / "kept");
    EXPECT_TRUE(makeFolders(base_ / "kept" / refused).has_value());
    EXPECT_TRUE(fs::is_directory(base_ / "kept"));  // there before: stays
    // Only kept remains: the rollback removes nothing this call did not make.
    EXPECT_EQ(entriesBelowBase(), 1u);
}

TEST_F(FileSystem, FileInTheWayOrNoPathIsAFailure) {
    write(base_ / "file", "x");
    // A regular file at the target or on the way is a failure, and the file is left as it was; an
    // empty path fails too.
    EXPECT_TRUE(makeFolders(base_ / "file").has_value());
    EXPECT_TRUE(makeFolders(base_ / "file" / "below").has_value());
    EXPECT_TRUE(fs::is_regular_file(base_ / "file"));
    EXPECT_TRUE(makeFolders({}).has_value());
}

TEST(FileFailure, FullDisksAndRefusedWritesApartFromOtherErrors) {
    const struct {
        int error;
        Failure failure;
    } cases[] = {
        {ENOSPC, {Cause::diskFull, {}}},
        {EDQUOT, {Cause::diskFull, {}}},
        {EACCES, {Cause::permissionDenied, "Permission denied"}},
        {EPERM, {Cause::permissionDenied, "Operation not permitted"}},
        {EROFS, {Cause::permissionDenied, "Read-only file system"}},
        {EIO, {Cause::diskError, "Input/output error"}},
    };
    // Only the diskFull cases have an empty detail; the expected details of the others are the C
    // library's message texts for those errno values.
    for (const auto& c : cases) EXPECT_EQ(fileFailure(c.error), c.failure) << c.error;
}

}  // namespace
}  // namespace pagiro
