// Each page image's text: recognised once, written beside the image, vouched
// for by the record, laid over the page in the PDFs; a page it fails for
// counts as such and is read again by "全部开始". With a stand-in for the
// recognising program, which has tests of its own.

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include "app_fixture.h"
#include "batch/edition_record.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

// Shared through a shared_ptr by the test and every StandIn the factory makes, so the counts hold
// across recogniser instances and across ProgramRuns on the same readings. calls counts every
// recognise call, failed ones included; failuresLeft is how many of the first calls fail.
struct Readings {
    std::atomic<int> calls{0};
    std::atomic<int> failuresLeft{0};
};

class StandIn : public Recogniser {
public:
    explicit StandIn(std::shared_ptr<Readings> readings) : readings_(std::move(readings)) {}
    std::optional<Failure> recognise(const fs::path&, PageText& text, std::stop_token) override {
        ++readings_->calls;
        // fetch_sub returns the value from before the decrement. With failuresLeft at 1, the first
        // call sees 1 and fails, the second sees 0 and reads. After that the counter only goes
        // further below zero, so every later call reads.
        if (readings_->failuresLeft.fetch_sub(1) > 0) return Failure{Cause::textNotRead, "stand-in"};
        // Two words side by side on one line. Their joined text, "春耕时节", is what the tests look
        // for in the .txt files and in the PDFs.
        TextLine line{{TextWord{"春耕", {10, 10, 80, 40}, 90}, TextWord{"时节", {90, 10, 80, 40}, 90}}, false};
        // Replaces whatever blocks the caller passed in, so each successful reading yields exactly
        // this one line.
        text.blocks = {TextBlock{{line}}};
        return std::nullopt;
    }

private:
    std::shared_ptr<Readings> readings_;
};

// Takes the fixture's settings for this site and folder and turns text on. The factory captures
// the shared readings, so each recogniser the program makes counts into the same place.
AppSettings withText(const site::SampleSite& site, const fs::path& out, std::shared_ptr<Readings> readings) {
    AppSettings settings = settingsFor(site, out);
    settings.recogniseText = true;
    settings.recogniser = [readings] { return std::make_unique<StandIn>(readings); };
    return settings;
}

// One section of two pages, 1 to 2, keeping every count in these tests at two pages per run.
site::SiteOptions twoPages() {
    site::SiteOptions options = quietSite();
    options.sections = 1;
    options.pages = {{1, 2}};
    options.tileKb = 8;
    return options;
}

// Runs pdftotext on the file and gathers both its standard output and its error output. If popen
// fails the pipe is null and the loop never runs, so an empty string comes back. The unique_ptr
// closes the pipe with pclose on return.
std::string pdfText(const fs::path& pdf) {
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("pdftotext '" + pdf.string() + "' - 2>&1").c_str(), "r"),
                                                     ::pclose);
    std::string text;
    char buffer[4096];
    // Reads in 4 KiB chunks until fread returns 0, at end of output or on error.
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
    return text;
}

TEST(AppText, EveryPageIsReadOnceAndItsWordsAreInTheTextFileAndThePdfs) {
    site::SampleSite site(twoPages());
    const auto out = freshFolder("out");
    const auto readings = std::make_shared<Readings>();
    const std::string name = site.sections()[0].name;
    {
        ProgramRun run(withText(site, out, readings));
        run.list(site);
        run.app->downloadSection(0);
        ASSERT_TRUE(run.settle()) << run.ui.status();
        // One call per page, since the readings are shared by every recogniser made in this run.
        EXPECT_EQ(readings->calls, 2);
        std::size_t written = 0;
        // The comparison adds 1 for each pageText output and 0 for anything else.
        for (const OutputWritten& e : run.ui.eventsOf<OutputWritten>()) written += e.output.kind == OutputKind::pageText;
        EXPECT_EQ(written, 2u);
    }
    for (int page = 1; page <= 2; ++page) {
        const auto bytes = fileBytes(out / name / (std::to_string(page) + ".txt"));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "春耕时节\n");
    }
    // The section's record names in texts the pages whose text it vouches for. The next run relies
    // on this.
    const auto record = readEditionRecord(OutputLayout::recordFile(out / name));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->texts, (std::set<int>{1, 2}));
    // Both PDFs carry the words, and no space between the characters.
    EXPECT_TRUE(pdfText(out / (name + ".pdf")).find("春耕时节") != std::string::npos);
    EXPECT_TRUE(pdfText(out / "tsn_20261212.pdf").find("春耕时节") != std::string::npos);

    // The next run finds them vouched for: nothing is read twice.
    ProgramRun again(withText(site, out, readings));
    again.list(site);
    again.app->downloadSection(0);
    ASSERT_TRUE(again.settle()) << again.ui.status();
    // Still 2 after a second run on the same readings: pages the record vouches for are not given
    // to the recogniser again.
    EXPECT_EQ(readings->calls, 2);
}

// A recogniser that answers only once let go, as a stopped one would.
class HeldStandIn : public StandIn {
public:
    HeldStandIn(std::shared_ptr<Readings> readings, std::shared_ptr<std::atomic<bool>> go)
        : StandIn(std::move(readings)), go_(std::move(go)) {}
    std::optional<Failure> recognise(const fs::path& image, PageText& text, std::stop_token stop) override {
        while (!*go_ && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return StandIn::recognise(image, text, stop);
    }

private:
    std::shared_ptr<std::atomic<bool>> go_;
};

TEST(AppText, ThePdfsNeverWaitForTheTextAndAreWrittenAgainWithIt) {
    site::SampleSite site(twoPages());
    const auto out = freshFolder("out");
    const auto readings = std::make_shared<Readings>();
    const auto go = std::make_shared<std::atomic<bool>>(false);
    AppSettings settings = withText(site, out, readings);
    settings.recogniser = [readings, go] { return std::make_unique<HeldStandIn>(readings, go); };
    const std::string name = site.sections()[0].name;
    const fs::path sectionPdf = out / (name + ".pdf");
    const fs::path editionPdf = out / "tsn_20261212.pdf";
    ProgramRun run(settings);
    run.list(site);
    run.app->downloadSection(0);
    // Counts both section and whole-paper PDF writes. The first pass without text gives 2, and
    // writing both again with the text gives 4.
    const auto pdfsWritten = [&] {
        std::size_t written = 0;
        for (const OutputWritten& e : run.ui.eventsOf<OutputWritten>()) {
            written += e.output.kind == OutputKind::sectionPdf || e.output.kind == OutputKind::editionPdf;
        }
        return written;
    };
    // Recognition is held by go, so reaching two PDF writes shows the PDFs were not waiting for
    // the text.
    ASSERT_TRUE(run.ui.runUntil([&] { return pdfsWritten() == 2; }, std::chrono::seconds(60))) << run.ui.status();
    EXPECT_EQ(readings->calls, 0);
    auto record = readEditionRecord(OutputLayout::recordFile(out / name));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sectionPdf, (std::vector<int>{1, 2}));
    EXPECT_EQ(record->editionPdf, (std::vector<int>{1, 2}));
    // The PDFs cover both pages, yet no page's text is recorded as laid over them.
    EXPECT_TRUE(record->sectionPdfTexts.empty());
    EXPECT_EQ(pdfText(sectionPdf).find("春耕时节"), std::string::npos);
    // What closing now would leave, for the quit question.
    EXPECT_EQ(run.app->workLeft(), "2 页文字，2 个 PDF");

    *go = true;
    // Once go is set, both held readings finish and the PDFs are written a second time.
    ASSERT_TRUE(run.settle()) << run.ui.status();
    EXPECT_EQ(pdfsWritten(), 4u);
    record = readEditionRecord(OutputLayout::recordFile(out / name));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sectionPdfTexts, (std::set<int>{1, 2}));
    EXPECT_EQ(record->editionPdfTexts, (std::set<int>{1, 2}));
    EXPECT_NE(pdfText(sectionPdf).find("春耕时节"), std::string::npos);
    EXPECT_NE(pdfText(editionPdf).find("春耕时节"), std::string::npos);
    // The temporary file beside the section PDF is gone once the rewrite ends.
    EXPECT_FALSE(fs::exists(OutputLayout::tmpBeside(sectionPdf)));
    EXPECT_TRUE(run.ui.eventsOf<AllSettled>().back().counts.complete()) << run.ui.status();
    EXPECT_EQ(run.app->workLeft(), "");
}

// Closed while the texts were read: the next start makes them, and the PDFs
// again with them, without asking the site for a tile.
TEST(AppText, WhatWasLeftUnmadeIsMadeAtTheNextStartWithoutATileFetched) {
    site::SampleSite site(twoPages());
    const auto out = freshFolder("out");
    const auto readings = std::make_shared<Readings>();
    const std::string name = site.sections()[0].name;
    {
        // Nothing ever sets never, so this run's recogniser returns only when it is stopped. Both
        // texts stay unread when the run is closed.
        const auto never = std::make_shared<std::atomic<bool>>(false);
        AppSettings settings = withText(site, out, readings);
        settings.recogniser = [readings, never] { return std::make_unique<HeldStandIn>(readings, never); };
        ProgramRun run(settings);
        run.list(site);
        run.app->downloadSection(0);
        // Closed once the record vouches for the whole paper's PDF, the texts unread.
        ASSERT_TRUE(run.ui.runUntil(
            [&] {
                for (const OutputWritten& e : run.ui.eventsOf<OutputWritten>()) {
                    if (e.output.kind == OutputKind::editionPdf) return true;
                }
                return false;
            },
            std::chrono::seconds(60)));
    }
    // Tile requests counted before the second run. Comparing with this later shows the next start
    // fetches no tile.
    const std::size_t tiles = tileRequestCount(site);
    ProgramRun again(withText(site, out, readings));
    // The session is empty, so the work taken up comes from the records on disk. It is reported by
    // exactly one UnfinishedTakenUp event naming two texts and two PDFs.
    again.app->restore(Session{});
    ASSERT_EQ(again.ui.eventsOf<UnfinishedTakenUp>().size(), 1u);
    EXPECT_EQ(again.ui.eventsOf<UnfinishedTakenUp>().front().work, "2 页文字，2 个 PDF");
    EXPECT_TRUE(again.ui.status().find("继续：2 页文字，2 个 PDF") != std::string::npos) << again.ui.status();
    ASSERT_TRUE(again.settle()) << again.ui.status();
    EXPECT_EQ(tileRequestCount(site), tiles);
    const auto record = readEditionRecord(OutputLayout::recordFile(out / name));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->texts, (std::set<int>{1, 2}));
    EXPECT_EQ(record->sectionPdfTexts, (std::set<int>{1, 2}));
    EXPECT_EQ(record->editionPdfTexts, (std::set<int>{1, 2}));
    EXPECT_NE(pdfText(out / "tsn_20261212.pdf").find("春耕时节"), std::string::npos);

    // Nothing is left: the start after that takes up nothing.
    ProgramRun third(withText(site, out, readings));
    // After the second run made everything, the records leave nothing unfinished for this start to
    // take up.
    third.app->restore(Session{});
    EXPECT_TRUE(third.ui.eventsOf<UnfinishedTakenUp>().empty());
}

// A recogniser that reads the first page it is given and holds every other.
class FirstOnlyStandIn : public StandIn {
public:
    using StandIn::StandIn;
    std::optional<Failure> recognise(const fs::path& image, PageText& text, std::stop_token stop) override {
        // read_ counts calls on this one instance. The first call goes to the base and is counted
        // in readings. Every later call waits for a stop and then fails without touching readings.
        if (read_++ > 0) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return Failure{Cause::textNotRead, "stopped"};
        }
        return StandIn::recognise(image, text, stop);
    }

private:
    int read_ = 0;
};

// Closed after one page's text was written but before the PDFs had it: its
// words were kept beside it, so the next start lays them over the PDFs
// without reading the page again, and the start after that finds nothing left.
TEST(AppText, ATextReadBeforeTheCloseIsLaidOverThePdfsAtTheNextStart) {
    site::SampleSite site(twoPages());
    const auto out = freshFolder("out");
    const auto readings = std::make_shared<Readings>();
    const std::string name = site.sections()[0].name;
    {
        AppSettings settings = withText(site, out, readings);
        settings.recogniser = [readings] { return std::make_unique<FirstOnlyStandIn>(readings); };
        ProgramRun run(settings);
        run.list(site);
        run.app->downloadSection(0);
        // Polls the record file itself. It waits until exactly one text is vouched for and the
        // whole paper's PDF covers both pages, then closes the run.
        ASSERT_TRUE(run.ui.runUntil(
            [&] {
                const auto record = readEditionRecord(OutputLayout::recordFile(out / name));
                return record && record->texts.size() == 1 && record->editionPdf.size() == 2;
            },
            std::chrono::seconds(60)))
            << run.ui.status();
    }
    ProgramRun again(withText(site, out, readings));
    again.app->restore(Session{});
    ASSERT_TRUE(again.settle()) << again.ui.status();
    const auto record = readEditionRecord(OutputLayout::recordFile(out / name));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->texts, (std::set<int>{1, 2})) << again.ui.status();
    EXPECT_EQ(record->sectionPdfTexts, (std::set<int>{1, 2})) << again.ui.status() << " calls " << readings->calls;
    EXPECT_EQ(record->editionPdfTexts, (std::set<int>{1, 2}));
    // Page 1's words came from the file its reading left, not from a second reading.
    EXPECT_EQ(record->words, (std::set<int>{1, 2}));
    // One reading per page across both runs: page 1 was read by the first run and page 2 by the
    // second. Page 1 was not read again.
    EXPECT_EQ(readings->calls, 2);

    ProgramRun third(withText(site, out, readings));
    third.app->restore(Session{});
    EXPECT_TRUE(third.ui.eventsOf<UnfinishedTakenUp>().empty()) << third.ui.status();
}

TEST(AppText, APageThatCannotBeReadIsCountedAndReadAgainByStartAll) {
    site::SampleSite site(twoPages());
    const auto out = freshFolder("out");
    const auto readings = std::make_shared<Readings>();
    // The first recognise call fails and every later one reads. That gives one failed page on the
    // first pass.
    readings->failuresLeft = 1;
    ProgramRun run(withText(site, out, readings));
    run.list(site);
    run.app->downloadSection(0);
    // Waits for the first AllSettled event directly, since this pass ends with a failed page.
    ASSERT_TRUE(run.ui.runUntil([&] { return !run.ui.eventsOf<AllSettled>().empty(); }, std::chrono::seconds(60)));
    const SettleCounts first = run.ui.eventsOf<AllSettled>().back().counts;
    EXPECT_EQ(first.failed(OutputKind::pageText), 1u);
    EXPECT_TRUE(run.ui.status().find("1 页无法识别文字") != std::string::npos) << run.ui.status();
    // The PDFs did not wait for it.
    EXPECT_TRUE(fs::exists(out / (site.sections()[0].name + ".pdf")));

    run.app->startAllTasks();
    // startAllTasks brings a second AllSettled event.
    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.eventsOf<AllSettled>().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_TRUE(run.ui.eventsOf<AllSettled>().back().counts.complete()) << run.ui.status();
    // Three calls: the first pass's two calls, one of them failed, plus one rereading of the
    // failed page.
    EXPECT_EQ(readings->calls, 3);
}

TEST(AppText, TurnedOffNoPageIsReadAndTurnedOnTheNextRunReadsThePagesSaved) {
    site::SampleSite site(twoPages());
    const auto out = freshFolder("out");
    const auto readings = std::make_shared<Readings>();
    AppSettings settings = withText(site, out, readings);
    settings.recogniseText = false;
    ProgramRun run(settings);
    EXPECT_FALSE(run.app->recogniseText());
    run.list(site);
    run.app->downloadSection(0);
    ASSERT_TRUE(run.settle()) << run.ui.status();
    EXPECT_EQ(readings->calls, 0);
    EXPECT_TRUE(run.ui.eventsOf<AllSettled>().back().counts.complete()) << run.ui.status();
    const std::string name = site.sections()[0].name;
    EXPECT_FALSE(fs::exists(out / name / "1.txt"));
    EXPECT_TRUE(fs::exists(out / (name + ".pdf")));

    // With text turned on, downloading the same section again reads both pages already saved,
    // making two calls and writing the .txt files.
    run.app->setRecogniseText(true);
    run.app->downloadSection(0);
    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.eventsOf<AllSettled>().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_EQ(readings->calls, 2);
    EXPECT_TRUE(run.ui.eventsOf<AllSettled>().back().counts.complete()) << run.ui.status();
    EXPECT_TRUE(fs::exists(out / name / "2.txt"));

    run.app->setRecogniseText(false);
    // Removing page 2's image makes the third download remake it. With text turned off again, the
    // page is not read, so calls stays at 2.
    fs::remove(out / name / "2.png");
    run.app->downloadSection(0);
    ASSERT_TRUE(run.ui.runUntil([&] { return run.ui.eventsOf<AllSettled>().size() == 3; }, std::chrono::seconds(20)));
    EXPECT_TRUE(fs::exists(out / name / "2.png"));
    EXPECT_EQ(readings->calls, 2);
}

}  // namespace
}  // namespace pagiro::test
