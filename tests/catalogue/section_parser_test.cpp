#include "catalogue/section_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "section_script.h"

namespace pagiro {
namespace {

using test::scriptAround;
using test::sectionObject;
using test::sectionScript;
using test::sectionValues;
using test::SectionValues;

SectionValues valuesOf(const Section& s) { return {s.grpi, s.code, s.name, s.start, s.end, s.target, s.main}; }

TEST(SectionParser, EverySectionInScriptOrderWithItsSevenValues) {
    const std::vector<Section> sections = parseSections(sectionScript(11));
    ASSERT_EQ(sections.size(), 11u);
    for (int i = 1; i <= 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(valuesOf(sections[static_cast<std::size_t>(i - 1)]), sectionValues(i));
    }
}

// The old program turned the script into GBK, where these became "???".
TEST(SectionParser, NamesOutsideGbkSurvive) {
    SectionValues values = sectionValues(1);
    values[2] = "체육📰 €";
    const std::vector<Section> sections = parseSections(scriptAround(sectionObject(values)));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "체육📰 €");
}

TEST(SectionParser, ValuesRunToTheEndOfTheirLine) {
    SectionValues values = sectionValues(1);
    values[2] = "A\",\"B";              // a quote and comma inside a value: taken whole
    values[6] = "1\", \"extra\":\"x";  // gmain: up to the last quote and comma of its line
    const std::vector<Section> sections = parseSections(scriptAround(sectionObject(values)));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "A\",\"B");
    EXPECT_EQ(sections[0].main, "1\", \"extra\":\"x");
}

TEST(SectionParser, ObjectsLaidOutOtherwiseAreNoSections) {
    // Another indent: skipped, while the neighbours parse.
    const std::string script = scriptAround(sectionObject(sectionValues(1)) +
                                            sectionObject(sectionValues(2), std::string(8, ' ')) +
                                            sectionObject(sectionValues(3)));
    const std::vector<Section> sections = parseSections(script);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].code, "A0001");
    EXPECT_EQ(sections[1].code, "A0003");

    EXPECT_TRUE(parseSections("").empty());
    EXPECT_TRUE(parseSections("<html>404 Not Found</html>").empty());
}

}  // namespace
}  // namespace pagiro
