// Names a site may send, made into one folder name each.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/file_system.h"
#include "base/text.h"

namespace pagiro {
namespace {

const std::string fffd = "\xEF\xBF\xBD";  // what an ill-formed sequence becomes

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct Case {
    std::string name;
    std::string folder;
};

const Case cases[] = {
    {"经济", "经济"},
    {"体育·综合 7", "体育·综合 7"},
    {".hidden", ".hidden"},
    {"  leading", "  leading"},
    {"a/b", "a_b"},
    {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
    {"..", "_"},
    {".", "_"},
    {"....", "_"},
    {"", "_"},
    {"   ", "_"},
    {". .", "_"},
    {"name. ", "name"},
    {"要闻...", "要闻"},
    {"A01\r", "A01_"},
    {"A01\r\n", "A01__"},
    {std::string("a\0b", 3), "a_b"},
    {"a\tb\x7f\xC2\x85" "c", "a_b__c"},  // C0, DEL and C1 (U+0085)
    {"\x80/..", fffd + "_"},
    {"\xC0\xAF", fffd + fffd},  // an overlong "/" stays no separator
    {"经\xE6\xB5", "经" + fffd},  // a character cut short
    {"\xED\xA0\x80x", fffd + fffd + fffd + "x"},  // a surrogate
    {"CON", "_CON"},
    {"con.txt", "_con.txt"},
    {"Nul", "_Nul"},
    {"nul .txt", "_nul .txt"},
    {"PRN", "_PRN"},
    {"aux.tar.gz", "_aux.tar.gz"},
    {"COM1", "_COM1"},
    {"LPT9", "_LPT9"},
    {"lpt9.", "_lpt9"},
    {"CON" + std::string(300, ' '), "_CON"},  // reserved once the cut and the trimming are done
    {"COM0", "COM0"},
    {"LPT10", "LPT10"},
    {"CONSOLE", "CONSOLE"},
    {"经济CON", "经济CON"},
    {repeated("经", 100), repeated("经", 66)},  // 300 bytes: 198, the last whole character
    {std::string(199, 'a') + "经", std::string(199, 'a')},
    {std::string(199, 'a') + ". x", std::string(199, 'a')},  // the cut leaves no trailing dot
    {"CON." + std::string(196, 'x'), "_CON." + std::string(195, 'x')},
};

TEST(SafeFolderName, HostileNamesBecomeOneHarmlessName) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        const std::string folder = safeFolderName(c.name);
        EXPECT_EQ(folder, c.folder);

        EXPECT_TRUE(isValidUtf8(folder));
        EXPECT_FALSE(folder.empty());
        EXPECT_LE(folder.size(), 200u);
        EXPECT_EQ(folder.find_first_of(std::string("/\\:*?\"<>|\r\n\0", 13)), std::string::npos);
        EXPECT_NE(folder.back(), '.');
        EXPECT_NE(folder.back(), ' ');
        // Made safe once, a name stays as it is.
        EXPECT_EQ(safeFolderName(folder), folder);
    }
}

}  // namespace
}  // namespace pagiro
