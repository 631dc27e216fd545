/*
 * Checks chineseLocale, which takes three locale values in order and decides by the first one that
 * is set and not empty; only a language part of exactly zh counts as Chinese.
 */
#include "app/help_language.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

TEST(HelpLanguage, TheFirstLocaleVariableSetDecides) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool chinese;
    };
    // Empty strings are skipped just as null ones are. "C" is set, so it decides, and the result
    // is not Chinese. zh_TW and a bare zh count as Chinese, while zha_CN does not.
    const Case cases[] = {
        {nullptr, nullptr, "zh_CN.UTF-8", true},
        {nullptr, nullptr, "zh_TW", true},
        {nullptr, nullptr, "zh", true},
        {"", "", "zh_CN.GB18030", true},
        {"C", nullptr, "zh_CN.UTF-8", false},
        {nullptr, "en_US.UTF-8", "zh_CN.UTF-8", false},
        {nullptr, "zh_CN.UTF-8", "en_GB.UTF-8", true},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, nullptr, "zha_CN", false},
        {nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // A null value prints as "-" so the failing case can be read.
        EXPECT_EQ(chineseLocale(c.lcAll, c.lcMessages, c.lang), c.chinese)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
}  // namespace pagiro
