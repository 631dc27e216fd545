// The plan from the records, the disk and the settings: what is vouched,
// what is to make after what, what cannot be made, and the words for the
// work left.

#include "outputs/output_plan.h"

#include <gtest/gtest.h>

#include <set>

namespace pagiro {
namespace {

// Builds one edition's sections over a fake disk. The set holds the paths the plan may find, and
// onDisk answers from it.
struct Fixture {
    OutputLayout layout{"/papers"};
    Edition edition{"tsn", "20261212"};
    std::set<std::filesystem::path> disk;
    IsOnDisk onDisk = [this](const std::filesystem::path& path) { return disk.contains(path); };

    SectionAsked section(const std::string& name, std::vector<int> pages) {
        Section asked;
        // Only 要闻 gets code A; every other name gets B.
        asked.code = name == "要闻" ? "A" : "B";
        asked.name = name;
        EditionRecord record = recordFor(edition, asked);
        // Each asked page gets a tile address in the record.
        for (const int page : pages) record.tileAddresses[page] = "/tiles/" + std::to_string(page);
        return SectionAsked{"/papers/" + name, name, std::move(pages), std::move(record)};
    }
    void image(SectionAsked& section, int page) {
        // Each output is marked both in the record and on the fake disk. The 体育 case shows that
        // the record alone does not vouch for a file.
        section.record->pageImages.insert(page);
        disk.insert(layout.pageImage(PageKey{section.folder, page}));
    }
    void text(SectionAsked& section, int page) {
        section.record->texts.insert(page);
        disk.insert(layout.pageText(PageKey{section.folder, page}));
    }
    void pdf(SectionAsked& section) {
        // The section PDF is recorded as covering all of the section's asked pages.
        section.record->sectionPdf = section.pages;
        disk.insert(layout.sectionPdf(section.folder));
    }
};

// Each kind's descriptor must carry that kind, the scope that scopeOf gives it, and a nonempty
// record line.
TEST(OutputKinds, TheTableIsInTheKindsOrder) {
    ASSERT_EQ(outputDescriptors().size(), outputKinds.size());
    for (const OutputKind kind : outputKinds) {
        EXPECT_EQ(describeKind(kind).kind, kind);
        EXPECT_EQ(describeKind(kind).scope, scopeOf(kind));
        EXPECT_FALSE(describeKind(kind).recordLine.empty());
    }
}

TEST(OutputPlan, SaysWhatIsVouchedAndWhatToMakeAfterWhat) {
    Fixture f;
    SectionAsked news = f.section("要闻", {1, 2});
    f.image(news, 1);
    f.text(news, 1);
    f.image(news, 2);
    f.pdf(news);
    news.record->sectionPdfTexts = {};  // the PDF was written before the text came
    SectionAsked sport = f.section("体育", {1});
    // A record that vouches for an image no longer on disk.
    sport.record->pageImages.insert(1);

    // The three flags ask for images, texts and the whole paper's PDF, as the next test's cases
    // show.
    const OutputPlan plan =
        planEdition(f.layout, f.edition, {news, sport}, outputsAsked(true, true, true), {}, f.onDisk);
    // There are three images in all: 要闻 pages 1 and 2 and 体育 page 1. Only 要闻's two are vouched,
    // because 体育's file is not on disk.
    EXPECT_EQ(plan.count(OutputKind::pageImage), 3u);
    EXPECT_EQ(plan.count(OutputKind::pageImage, PlanState::vouched), 2u);
    EXPECT_EQ(plan.count(OutputKind::pageText, PlanState::vouched), 1u);
    // 要闻 page 2 and 体育 page 1 have no text yet.
    EXPECT_EQ(plan.count(OutputKind::pageText, PlanState::toMake), 2u);
    EXPECT_EQ(plan.count(OutputKind::sectionPdf, PlanState::vouched), 1u);
    EXPECT_EQ(plan.count(OutputKind::editionPdf, PlanState::toMake), 1u);
    for (const PlannedOutput& output : plan.outputs()) {
        if (output.id.kind == OutputKind::sectionPdf && output.section == "要闻") {
            // No texts are recorded in the PDF, so both pages' texts are to be laid into it.
            EXPECT_EQ(output.textsToLay, (std::vector<int>{1, 2}));
        }
        if (output.id.kind == OutputKind::sectionPdf && output.section == "体育") {
            // 体育's image is not vouched, so its PDF and its text both wait for the image.
            EXPECT_EQ(output.after, std::vector<OutputKind>{OutputKind::pageImage});
        }
        if (output.id.kind == OutputKind::pageText && output.section == "体育") {
            EXPECT_EQ(output.after, std::vector<OutputKind>{OutputKind::pageImage});
        }
        if (output.id.kind == OutputKind::pageText && output.section == "要闻" && output.id.key.page == 2) {
            // 要闻 page 2's image is vouched, so its text can be made at once.
            EXPECT_TRUE(output.after.empty());
        }
    }
    EXPECT_FALSE(plan.complete());
    // 体育's image; two texts; 要闻's layer, 体育's PDF, the whole paper's.
    EXPECT_EQ(plan.workLeftText(), "1 页图片，2 页文字，3 个 PDF");
}

TEST(OutputPlan, CompleteMeansEveryOutputTheSettingsAskForIsVouched) {
    Fixture f;
    SectionAsked news = f.section("要闻", {1});
    f.image(news, 1);
    f.pdf(news);
    const auto plan = [&](OutputSet asked) {
        return planEdition(f.layout, f.edition, {news}, asked, {}, f.onDisk);
    };
    EXPECT_TRUE(plan(outputsAsked(true, false, false)).complete());
    EXPECT_FALSE(plan(outputsAsked(true, true, false)).complete());   // no text
    EXPECT_FALSE(plan(outputsAsked(true, false, true)).complete());   // no whole paper's PDF
    f.text(news, 1);
    EXPECT_FALSE(plan(outputsAsked(true, true, false)).complete());   // the PDF without its layer
    // Recording page 1's text in the PDF makes the plan complete, with no work left.
    news.record->sectionPdfTexts = {1};
    EXPECT_TRUE(plan(outputsAsked(true, true, false)).complete());
    EXPECT_FALSE(plan(outputsAsked(true, true, false)).workLeft());
}

// Outputs that the run is making, or has failed to make, come from OutputsUnderway rather than
// from the disk.
TEST(OutputPlan, BeingMadeAndFailedComeFromTheRun) {
    Fixture f;
    SectionAsked news = f.section("要闻", {1, 2});
    f.image(news, 1);
    f.image(news, 2);
    OutputsUnderway underway;
    underway.beingMade[OutputId{OutputKind::pageText, PageKey{news.folder, 1}}] = true;
    underway.failed.emplace(OutputId{OutputKind::pageText, PageKey{news.folder, 2}}, Failure{Cause::diskFull, {}});
    const OutputPlan plan =
        planEdition(f.layout, f.edition, {news}, outputsAsked(true, true, false), underway, f.onDisk);
    EXPECT_EQ(plan.count(OutputKind::pageText, PlanState::beingMade), 1u);
    EXPECT_EQ(plan.count(OutputKind::pageText, PlanState::cannot), 1u);
    // The text being made still counts as work left and the failed one does not. The one PDF is
    // the section's, since the whole paper's PDF is not asked for.
    EXPECT_EQ(plan.workLeftText(), "1 页文字，1 个 PDF");
}

// An edition name with a path step in it makes the whole paper's PDF one that cannot be made.
TEST(OutputPlan, AnEditionWithoutAPlainNameCannotHaveItsPdf) {
    Fixture f;
    f.edition = Edition{"../x", "20261212"};
    const OutputPlan plan =
        planEdition(f.layout, f.edition, {f.section("要闻", {1})}, outputsAsked(true, false, true), {}, f.onDisk);
    EXPECT_EQ(plan.count(OutputKind::editionPdf, PlanState::cannot), 1u);
}

}  // namespace
}  // namespace pagiro
