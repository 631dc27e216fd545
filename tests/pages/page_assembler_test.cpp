/*
 * Drives PageAssembler's page jobs (assemble) and PDF jobs (writeDocument), and checks through
 * Record what their callbacks report. The tests check that jobs finish in submission order on a
 * single thread other than the caller's, and that a throwing callback does not stop later jobs.
 * Destruction must drop queued jobs without calling their callbacks while the running one ends,
 * and must cancel a long job soon, leaving no ".tmp". Record guards its vectors with a mutex and a
 * condition variable so the test thread can wait on them with a deadline.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "page_fixture.h"
#include "pages/page_assembler.h"

namespace pagiro::test {
namespace {

// Bounds every wait, so a hang fails the test instead of blocking it.
constexpr auto deadline = std::chrono::seconds(20);

// A page job's callback that only looks at whether it failed.
PageAssembler::PageDone pageDone(PageAssembler::Done done) {
    // Adapts a Done callback to PageDone, passing on only the outcome's failure.
    return [done = std::move(done)](PageOutcome outcome) { done(std::move(outcome.failure)); };
}

// What the worker reported, guarded, with a wait for a condition on it.
struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> finished;  // job names in the order their callbacks ran
    std::vector<std::optional<Failure>> results;
    std::vector<std::thread::id> threads;
    bool dropped = false;
    bool released = false;

    // The returned callback copies name and appends to all three vectors under the lock, so their
    // entries stay index-aligned.
    PageAssembler::Done done(std::string name) {
        return [this, name](std::optional<Failure> result) {
            const std::lock_guard lock(mutex);
            finished.push_back(name);
            results.push_back(std::move(result));
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        };
    }

    template <class Condition>
    bool waitFor(Condition condition) {
        std::unique_lock lock(mutex);
        // Returns false when the deadline passes with the condition still false, which the tests
        // turn into a failed assertion.
        return changed.wait_for(lock, deadline, [&] { return condition(); });
    }

    // Takes a pointer to member, so dropped and released share one locked set-and-notify.
    void set(bool Record::*flag) {
        const std::lock_guard lock(mutex);
        this->*flag = true;
        changed.notify_all();
    }
};

// Tells the record when the callback holding it is destroyed.
class DropSignal {
public:
    explicit DropSignal(Record& record) : record_(record) {}
    // Runs when the last callback holding this signal is destroyed, marking that its job was
    // dropped.
    ~DropSignal() { record_.set(&Record::dropped); }
    DropSignal(const DropSignal&) = delete;
    DropSignal& operator=(const DropSignal&) = delete;

private:
    Record& record_;
};

TEST(PageAssembler, RunsJobsInOrderOffTheCallersThreadAndSurvivesAThrowingCallback) {
    ScratchFolder folder;
    // Two rows of three tiles, the last column narrower.
    const TileGrid grid = writeTiles(folder.path(), {{{6, 4}, {6, 4}, {3, 4}}, {{6, 2}, {6, 2}, {3, 2}}});
    Record record;
    {
        PageAssembler assembler;
        assembler.assemble(grid, folder.file("1.png"), [&](PageOutcome result) {
            record.done("page 1")(std::move(result.failure));
            throw std::runtime_error("a callback that throws");
        });
        assembler.assemble(grid, folder.file("2.png"), pageDone(record.done("page 2")));
        // This job writes to 1.png again after the first job has written it; the test expects
        // renameRefused for it.
        assembler.assemble(grid, folder.file("1.png"), pageDone(record.done("page 1 again")));
        PdfSection pages;
        for (const char* image : {"1.png", "2.png"}) pages.pages.push_back(PdfPage{folder.file(image), {}, std::nullopt});
        assembler.writeDocument(PdfDocument{{}, {}, {}, {pages}}, folder.file("A.pdf"), record.done("pdf"));
        // Waits inside the scope, so the assembler is destroyed only after all four callbacks ran.
        ASSERT_TRUE(record.waitFor([&] { return record.finished.size() == 4; }));
    }

    EXPECT_EQ(record.finished, (std::vector<std::string>{"page 1", "page 2", "page 1 again", "pdf"}));
    EXPECT_EQ(record.results[0], std::nullopt);
    EXPECT_EQ(record.results[1], std::nullopt);
    ASSERT_TRUE(record.results[2].has_value());
    EXPECT_EQ(record.results[2]->cause, Cause::renameRefused);
    EXPECT_EQ(record.results[3], std::nullopt);
    // Every callback must run on the same thread, and never on the test's.
    for (const auto& id : record.threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, record.threads.front());
    }
    EXPECT_TRUE(std::filesystem::exists(folder.file("A.pdf")));
}

TEST(PageAssembler, DestructionDropsWaitingJobsAndLetsTheRunningOneEnd) {
    ScratchFolder folder;
    const TileGrid grid = writeTiles(folder.path(), {{{6, 4}, {3, 4}}});
    Record record;
    auto assembler = std::make_unique<PageAssembler>();
    // The first callback holds the worker until the test lets it go.
    assembler->assemble(grid, folder.file("1.png"), [&](PageOutcome result) {
        record.done("running")(std::move(result.failure));
        // Holds the worker until the test sets released, so the other two jobs stay queued while
        // destruction starts.
        std::unique_lock lock(record.mutex);
        record.changed.wait(lock, [&] { return record.released; });
    });
    // After reset, the second job's callback holds the only reference, so dropping that job
    // destroys the DropSignal and sets dropped.
    auto signal = std::make_shared<DropSignal>(record);
    assembler->assemble(grid, folder.file("2.png"), [&record, signal](PageOutcome result) {
        record.done("waiting")(std::move(result.failure));
    });
    assembler->assemble(grid, folder.file("3.png"), pageDone(record.done("waiting too")));
    signal.reset();
    ASSERT_TRUE(record.waitFor([&] { return record.finished.size() == 1; }));

    // Destruction runs on its own thread because it waits for the running job, which waits for
    // released, which the test sets only after seeing dropped.
    std::thread destroyer([&] { assembler.reset(); });
    const bool dropped = record.waitFor([&] { return record.dropped; });
    record.set(&Record::released);
    destroyer.join();

    // dropped must have been seen before the running job was released.
    EXPECT_TRUE(dropped) << "the waiting jobs were still queued while the running one held the worker";
    EXPECT_EQ(record.finished, std::vector<std::string>{"running"});
    EXPECT_TRUE(std::filesystem::exists(folder.file("1.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("2.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("3.png")));
}

TEST(PageAssembler, DestructionStopsTheRunningJobSoonAndLeavesNoFile) {
    ScratchFolder folder;
    // A page large enough that stitching and encoding it take far longer than
    // the test waits.
    const TileGrid grid = writeNoisyTiles(folder.path(), 6, 7, Size{300, 300});
    Record record;
    auto assembler = std::make_unique<PageAssembler>();
    assembler->assemble(grid, folder.file("big.png"), pageDone(record.done("big")));
    // Running once its file is there: a job still waiting would be dropped
    // without a word instead.
    const auto until = std::chrono::steady_clock::now() + deadline;
    // The ".tmp" appearing shows the job has started; polling stops at the deadline.
    while (!std::filesystem::exists(folder.file("big.png.tmp")) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(std::filesystem::exists(folder.file("big.png.tmp")));

    const auto start = std::chrono::steady_clock::now();
    // Destroying the assembler must cancel the running job rather than wait for it to finish.
    assembler.reset();
    // Closing the program must end within a second, whatever it was writing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    ASSERT_EQ(record.results.size(), 1u);
    ASSERT_TRUE(record.results[0]);
    // The running job's callback still runs, once, reporting cancelled.
    EXPECT_EQ(record.results[0]->cause, Cause::cancelled);
    EXPECT_FALSE(std::filesystem::exists(folder.file("big.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("big.png.tmp")));
}

}  // namespace
}  // namespace pagiro::test
