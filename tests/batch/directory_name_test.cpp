#include "batch/directory_name.h"

#include <gtest/gtest.h>

#include "support/gbk.h"

namespace pagiro {
namespace {

using test::gbk;

TEST(SafeDirectoryName, OneNameThatStaysBelowItsParent) {
    const std::pair<Text, Text> cases[] = {
        {gbk("要闻"), gbk("要闻")},
        {"..\\..\\x", ".._.._x"},
        {"../../x", ".._.._x"},
        {"/etc", "_etc"},
        {"..", "_"},
        {".", "_"},
        {"", "_"},
        {"a\tb\nc\x7F", "a_b_c_"},
        {"C:*?\"<>|", "C_______"},
        {"...", "..."},
        {" ", " "},
        // Second bytes that look like "\" or "|" belong to their character.
        {"\x81\\\x81|", "\x81\\\x81|"},
        // A lone lead byte at the end is one byte, kept.
        {"a\x81", "a\x81"},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(safeDirectoryName(name), safe) << name;
}

}  // namespace
}  // namespace pagiro
