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
    record.pageImages = {1, 12};
    record.sectionPdf = {1, 12};
    record.editionPdf = {1, 12};
    record.texts = {12};
    record.words = {12};
    return record;
}

TEST(EditionRecord, ComesBackAsWrittenAndNamesItsEdition) {
    const EditionRecord record = sample();
    EXPECT_EQ(parseEditionRecord(formatEditionRecord(record).value()), record);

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
    const std::string whole = formatEditionRecord(sample()).value();
    const std::string cases[] = {
        "",
        whole.substr(0, whole.size() - 1),                                  // cut off
        "pagiro-edition\tx\n" + whole.substr(whole.find('\n') + 1),         // no version
        whole + "page\t1\t/again\n",                                        // a page twice
        whole + "page\t0\t/zero\n",
        whole + "page\t1x\t/x\n",
        whole + "page\t3\n",
        whole + "page\t3\t/late\n",                                        // a page after the outputs
        "publication\ttsn\n",
        whole + "image\t12\n",                                             // an image twice
        whole + "pdf\t1\n",                                                // a second PDF
        whole + "text\t12\n",                                             // a text twice
        whole + "edition-pdf\t1\n",                                       // a second one
        whole + "pdf-text\t1\n",                                          // a layer of a text not vouched
        whole + "words\t12\n",                                            // words twice
        whole + "words\t1\n",                                             // words of a text not vouched
    };
    for (const std::string& text : cases) EXPECT_EQ(parseEditionRecord(text), std::nullopt) << text;

    // Outputs name only pages whose address the record holds, and a PDF only pages with their image.
    std::string head = whole.substr(0, whole.find("image"));
    EXPECT_EQ(parseEditionRecord(head + "image\t2\n"), std::nullopt);
    EXPECT_EQ(parseEditionRecord(head + "image\t1\npdf\t1,12\n"), std::nullopt);
    EXPECT_NE(parseEditionRecord(head + "image\t1\npdf\t1\n"), std::nullopt);
    EXPECT_EQ(parseEditionRecord(head + "image\t1\nedition-pdf\t1,12\n"), std::nullopt);
    EXPECT_EQ(parseEditionRecord(head + "image\t1\ntext\t12\n"), std::nullopt);
    EXPECT_NE(parseEditionRecord(head + "image\t1\nedition-pdf\t1\ntext\t1\n"), std::nullopt);
    EXPECT_NE(parseEditionRecord(head + "image\t1\npdf\t1\ntext\t1\npdf-text\t1\n"), std::nullopt);
}

// A newer program's record: its version and the lines of kinds this one does
// not know are kept and written back, so the folder is still this edition's.
TEST(EditionRecord, ANewerProgramsLinesAreKeptAndWrittenBack) {
    std::string text = formatEditionRecord(sample()).value();
    text.replace(text.find("\t4\n"), 3, "\t9\n");
    text += "layout\t12\tALTO 4.4\n" "sound\t1\n";
    const auto record = parseEditionRecord(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->texts, sample().texts);
    const std::vector<std::vector<std::string>> kept{{"layout", "12", "ALTO 4.4"}, {"sound", "1"}};
    EXPECT_EQ(record->otherLines, kept);
    const auto again = parseEditionRecord(formatEditionRecord(*record).value());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->otherLines, kept);
}

// The second version named no whole paper's PDF and no texts: it reads, vouching for neither.
TEST(EditionRecord, ASecondVersionRecordVouchesForItsImagesAndSectionPdf) {
    std::string text = formatEditionRecord(sample()).value();
    text.replace(text.find("\t4\n"), 3, "\t2\n");
    text.erase(text.find("edition-pdf"));
    const auto record = parseEditionRecord(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->pageImages, sample().pageImages);
    EXPECT_EQ(record->sectionPdf, sample().sectionPdf);
    EXPECT_TRUE(record->editionPdf.empty());
}

// The first version named no outputs: it reads, vouching for none.
TEST(EditionRecord, AFirstVersionRecordVouchesForNoOutput) {
    std::string text = formatEditionRecord(sample()).value();
    text.replace(text.find("\t4\n"), 3, "\t1\n");
    text.erase(text.find("image"));
    const auto record = parseEditionRecord(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->tileAddresses, sample().tileAddresses);
    EXPECT_TRUE(record->pageImages.empty());
    EXPECT_TRUE(record->sectionPdf.empty());
    EXPECT_EQ(parseEditionRecord(text + "image\t1\n"), std::nullopt);
}

// Long tile addresses: what is written reads back, and what would not read is never written.
TEST(EditionRecord, TheWriterKeepsTheReadersLimit) {
    EditionRecord record = sample();
    for (int page = 1; page <= 999; ++page) record.tileAddresses[page] = "/tiles/" + std::string(600, 'x');
    const std::optional<std::string> text = formatEditionRecord(record);
    ASSERT_TRUE(text);
    EXPECT_GT(text->size(), 64u * 1024u);
    EXPECT_EQ(parseEditionRecord(*text), record);

    record.tileAddresses[1] = std::string(maxEditionRecordBytes, 'y');
    EXPECT_EQ(formatEditionRecord(record), std::nullopt);
}

}  // namespace
}  // namespace pagiro
