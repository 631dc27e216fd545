#include "batch/edition_record.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

EditionRecord sample() {
    Section section;
    section.code = "A";
    section.name = "要闻\t/..";
    EditionRecord record = recordFor(Edition{"tsn", "20261212"}, section);
    record.tileAddresses = {{1, "/tiles/tsn/20261212/A001_"}, {12, "/tiles/tsn/20261212/A012_"}};
    return record;
}

TEST(EditionRecord, ComesBackAsWrittenAndNamesItsEdition) {
    const EditionRecord record = sample();
    EXPECT_EQ(parseEditionRecord(formatEditionRecord(record)), record);

    Section same;
    same.code = "A";
    same.name = "要闻\t/..";
    EXPECT_TRUE(record.holds(Edition{"tsn", "20261212"}, same));
    EXPECT_FALSE(record.holds(Edition{"tsn", "20261213"}, same));
    Section other = same;
    other.code = "D";
    EXPECT_FALSE(record.holds(Edition{"tsn", "20261212"}, other));
}

TEST(EditionRecord, AnythingButAWholeRecordIsRefused) {
    const std::string whole = formatEditionRecord(sample());
    const std::string cases[] = {
        "",
        whole.substr(0, whole.size() - 1),                                  // cut off
        "pagiro-edition\t2\n" + whole.substr(whole.find('\n') + 1),         // another version
        whole + "page\t1\t/again\n",                                        // a page twice
        whole + "page\t0\t/zero\n",
        whole + "page\t1x\t/x\n",
        whole + "page\t3\n",
        whole + "extra\tline\tx\n",
        "publication\ttsn\n",
    };
    for (const std::string& text : cases) EXPECT_EQ(parseEditionRecord(text), std::nullopt) << text;
}

}  // namespace
}  // namespace pagiro
