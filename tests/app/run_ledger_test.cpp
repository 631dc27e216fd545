// The ledger's counts: whatever became of each output, nothing counts as done
// that was not asked for, and done never passes what was asked.

#include "app/run_ledger.h"

#include <gtest/gtest.h>

namespace pagiro::test {
namespace {

// The four things a case can tell the ledger about one output kind; notTold sends nothing at all,
// so that kind keeps only whatever the ledger was told of it earlier.
enum class Became { found, made, failed, notTold };

// A section whose start and end are the same page, with 42 finished tile tasks in its own TaskList
// and their ids kept for PageQueued.
struct OnePageRun {
    Section section;
    Edition edition{"tsn", "20261212"};
    PageKey page{"/papers/要闻", 1};
    TaskList tasks;
    std::vector<TaskId> tiles;

    OnePageRun() {
        section.code = "A";
        section.name = "要闻";
        section.start = section.end = "A001";
        // Each tile task gets its own target under the page folder and is already finished, so no
        // tile is left running when the ledger counts.
        std::vector<Task> finished(42);
        for (std::size_t i = 0; i < finished.size(); ++i) {
            finished[i].target = "/papers/要闻/1/" + std::to_string(i) + ".png";
            finished[i].state = TaskState::finished;
        }
        // The tasks are moved into the list; the ids returned are the page's tiles in PageQueued.
        tiles = tasks.add(std::move(finished));
    }

    // The place follows the kind's scope: a page output gets the page key and a path ending in the
    // kind's recordLine, a section output page 0 of the same folder, an edition output no section
    // name or page.
    OutputPlace place(OutputKind kind) const {
        switch (scopeOf(kind)) {
            case OutputScope::page:
                return OutputPlace{kind, section.name, page, edition,
                                   "/papers/要闻/1." + std::string(describeKind(kind).recordLine)};
            case OutputScope::section:
                return OutputPlace{kind, section.name, PageKey{page.sectionFolder, 0}, edition, "/papers/要闻.pdf"};
            case OutputScope::edition: return OutputPlace{kind, {}, {}, edition, "/papers/tsn_20261212.pdf"};
        }
        return {};
    }

    // Found and made both send OutputWritten and differ only in its flag, true for found; failed
    // sends OutputFailed with a disk-full cause.
    void tell(RunLedger& ledger, OutputKind kind, Became became) const {
        switch (became) {
            case Became::found: ledger.note(OutputWritten{place(kind), true}); break;
            case Became::made: ledger.note(OutputWritten{place(kind), false}); break;
            case Became::failed: ledger.note(OutputFailed{place(kind), Failure{Cause::diskFull, {}}}); break;
            case Became::notTold: break;
        }
    }
};

// A finished one-page section with its text: 42 tiles, its image and its
// PDF are the files; the text is counted on its own.
TEST(RunLedger, AFinishedOnePageSectionWithItsTextCountsEveryFileOnce) {
    OnePageRun run;
    RunLedger ledger(run.tasks);
    // Texts are asked for here and the edition PDF is not.
    ledger.note(EditionRunBegan{run.edition, {run.section}, false, false, outputsAsked(true, true, false)});
    ledger.note(BatchBegan{run.edition, run.section});
    ledger.note(PageQueued{run.section.name, run.page, run.tiles});
    ledger.note(BatchEnded{run.section, 42});
    PageReport report{run.section.name, run.page, 42, 0, "/papers/要闻/1.png"};
    ledger.note(PageSettled{report});
    for (const OutputKind kind : {OutputKind::pageImage, OutputKind::pageText, OutputKind::sectionPdf}) {
        run.tell(ledger, kind, Became::made);
    }
    // 44 files are the 42 tiles, the page image and the section PDF; the text is asked and done in
    // texts instead.
    EXPECT_EQ(ledger.filesAsked(), 44u);
    EXPECT_EQ(ledger.progress().filesDone, 44u);
    EXPECT_EQ(ledger.progress().texts.done, 1u);
    EXPECT_EQ(ledger.progress().texts.asked, 1u);
}

// Every kind, asked for or not, found, made, failed or never told of.
TEST(RunLedger, DoneNeverPassesAskedWhateverBecameOfEachKind) {
    // Two text settings, two edition-PDF settings, every kind and four outcomes, each case with a
    // fresh run and ledger so that no count carries over.
    for (const bool texts : {false, true}) {
        for (const bool editionPdf : {false, true}) {
            for (const OutputKind kind : outputKinds) {
                for (const Became became : {Became::found, Became::made, Became::failed, Became::notTold}) {
                    OnePageRun run;
                    RunLedger ledger(run.tasks);
                    ledger.note(EditionRunBegan{run.edition, {run.section}, true, editionPdf,
                                                outputsAsked(true, texts, editionPdf)});
                    ledger.note(BatchBegan{run.edition, run.section});
                    ledger.note(PageQueued{run.section.name, run.page, run.tiles});
                    ledger.note(BatchEnded{run.section, 42});
                    // Everything else made, then this kind as the case says.
                    for (const OutputKind other : outputKinds) run.tell(ledger, other, Became::made);
                    run.tell(ledger, kind, became);
                    const RunLedger::Progress progress = ledger.progress();
                    // The failure message names the case by the enums' int values.
                    const std::string what = "kind " + std::to_string(static_cast<int>(kind)) + " became " +
                                             std::to_string(static_cast<int>(became)) + " texts " +
                                             std::to_string(texts) + " edition " + std::to_string(editionPdf);
                    EXPECT_LE(progress.filesDone + progress.filesFailed, ledger.filesAsked()) << what;
                    // For example, with the edition PDF asked, 42 + 1 + 1 + 1 = 45.
                    EXPECT_EQ(ledger.filesAsked(), 42u + 1u + 1u + (editionPdf ? 1u : 0u)) << what;
                    EXPECT_LE(progress.texts.done + progress.texts.failed, progress.texts.asked) << what;
                    EXPECT_EQ(progress.texts.asked, texts ? 1u : 0u) << what;
                    // Kinds marked extra are not files and are left out of the failed-file check.
                    const bool fileKind = !describeKind(kind).extra;
                    const bool asked = outputsAsked(true, texts, editionPdf).has(kind);
                    // A failure told after the same file was made counts as one failed file, and
                    // with done plus failed at most asked, it is no longer counted done too.
                    if (asked && fileKind && became == Became::failed) {
                        EXPECT_EQ(progress.filesFailed, 1u) << what;
                    }
                    // Any other outcome leaves every asked file done, notTold included, since the
                    // kind was already made.
                    if (asked && became != Became::failed) {
                        EXPECT_EQ(progress.filesDone, ledger.filesAsked()) << what;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace pagiro::test
