// The ".tmp" a page image or a PDF goes through: never written through a
// symlink, whatever it points at.

#include "pages/owned_tmp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/pages/page_fixture.h"

namespace pagiro::test {
namespace {

// Reads the whole file as bytes.
std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OwnedTmpFile, SymlinkedTmpIsRefusedAndItsTargetUntouched) {
    ScratchFolder folder;
    const std::filesystem::path victim = folder.file("victim");
    std::ofstream(victim, std::ios::binary) << "precious";
    // "1.png.tmp" is the temporary name the file for "1.png" goes through, here a symlink to a
    // file that must keep its content.
    std::filesystem::create_symlink(victim, folder.file("1.png.tmp"));

    OwnedTmpFile file(folder.file("1.png"));
    const std::optional<Failure> refused = file.open();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->cause, Cause::outsideSaveFolder);
    const unsigned char bytes[] = {1, 2, 3};
    // After a refused open, write must return false and commit must report a failure instead of
    // renaming anything.
    EXPECT_FALSE(file.write(bytes, sizeof bytes));
    EXPECT_TRUE(file.commit().has_value());

    EXPECT_EQ(contentOf(victim), "precious");
    EXPECT_FALSE(std::filesystem::exists(folder.file("1.png")));
    // The symlink itself must be left in place.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file("1.png.tmp")));
}

}  // namespace
}  // namespace pagiro::test
