/*
 * Tests ChildRecogniser and TextRecognition. ChildRecogniser reads each page by asking a separate
 * program, here the fake one, which acts on the page's file name. TextRecognition queues pages and
 * hands each result to a callback. Because the fake answers a page named pid with its own process
 * id, comparing the words from two calls shows whether the same child served both. The tests check
 * that a child is kept across pages and replaced after a crash, an unreadable answer or a missed
 * deadline. They also check that deadlines shorten after an overrun, and that closing
 * TextRecognition ends the child at work and drops the pages still waiting.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "page_fixture.h"
#include "text/child_recogniser.h"
#include "text/text_recognition.h"

namespace pagiro::test {
namespace {

using namespace std::chrono_literals;

// The program path comes from the PAGIRO_FAKE_RECOGNISER macro, so the build decides which
// executable the tests start.
const std::filesystem::path fakeProgram = PAGIRO_FAKE_RECOGNISER;

// The one word the fake answered for the page, or the failure.
std::string wordFor(Recogniser& recogniser, const std::filesystem::path& page, std::optional<Failure>& failure) {
    // Returns an empty string both on failure and when the answer has no blocks, so callers read
    // failure to tell these apart; the at() calls throw if the first block lacks a line or word.
    PageText text;
    // A default stop_token has no stop state, so nothing can cancel this call from outside.
    failure = recogniser.recognise(page, text, {});
    if (failure || text.blocks.empty()) return {};
    return text.blocks.at(0).lines.at(0).words.at(0).text;
}

TEST(ChildRecogniser, OneChildForEveryPageUntilItFailsThenANewOne) {
    ScratchFolder folder;
    ChildRecogniser recogniser(fakeProgram);
    std::optional<Failure> failure;
    // The fake answers env with its OMP_THREAD_LIMIT value, or "unset", so "1" shows the child was
    // started with that variable already set to one.
    EXPECT_EQ(wordFor(recogniser, folder.file("env"), failure), "1") << "OpenMP held to one thread from the start";
    const std::string first = wordFor(recogniser, folder.file("pid"), failure);
    ASSERT_FALSE(first.empty());
    // Two pid pages giving the same id prove that one process served both pages.
    EXPECT_EQ(wordFor(recogniser, folder.file("pid"), failure), first) << "kept across pages";

    std::string previous = first;
    // After each bad page the next pid page must still be read, and from a different process id
    // than the one before, which shows the broken child was replaced.
    for (const char* bad : {"crash", "garbage"}) {
        wordFor(recogniser, folder.file(bad), failure);
        ASSERT_TRUE(failure) << bad;
        EXPECT_EQ(failure->cause, Cause::textNotRead) << bad;
        const std::string next = wordFor(recogniser, folder.file("pid"), failure);
        EXPECT_EQ(failure, std::nullopt) << "the page after " << bad;
        EXPECT_FALSE(next.empty());
        EXPECT_NE(next, previous) << "a new child after " << bad;
        previous = next;
    }

    // A program path that does not exist comes back as a textNotRead failure, not as an exception.
    ChildRecogniser missing(folder.file("no-such-program"));
    PageText text;
    const auto none = missing.recognise(folder.file("pid"), text, {});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->cause, Cause::textNotRead);
    // The fake reads its requests with getline, one per line, so a path holding a line break could
    // not reach it as one request; the call must fail instead.
    const auto lineBreak = recogniser.recognise(folder.file("a\nb.png"), text, {});
    ASSERT_TRUE(lineBreak);
    EXPECT_EQ(lineBreak->cause, Cause::textNotRead);
}

TEST(ChildRecogniser, APageOverItsDeadlineFailsAndTheNextGetsANewChild) {
    ScratchFolder folder;
    struct Case {
        const char* what;
        const char* page;   // what the stand-in does with it
        bool stopChild;     // the child stopped (SIGSTOP) before the page is asked
        // In each case one limit is small: 1 s first for spin, whose detail must name CPU, and 2 s
        // second for hang and the stopped child, which spend no processor time.
        PageDeadline deadline;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"spins", "spin", false, {1s, 60s}, "CPU"},
        {"never answers", "hang", false, {60s, 2s}, "没有结果"},
        {"stopped", "pid", true, {60s, 2s}, "没有结果"},
    };
    for (const Case& c : cases) {
        ChildRecogniser recogniser(fakeProgram, c.deadline);
        std::optional<Failure> failure;
        const std::string child = wordFor(recogniser, folder.file("pid"), failure);
        ASSERT_FALSE(child.empty()) << c.what;
        if (c.stopChild) {
            // SIGSTOP freezes the child, so the next page goes to a process that can neither
            // answer nor use the processor; only the second limit can end it.
            ASSERT_EQ(::kill(std::stoi(child), SIGSTOP), 0);
        }
        const auto began = std::chrono::steady_clock::now();
        wordFor(recogniser, folder.file(c.page), failure);
        const auto took = std::chrono::steady_clock::now() - began;
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->cause, Cause::timeout) << c.what;
        EXPECT_NE(failure->detail.find(c.said), std::string::npos) << c.what << ": " << failure->detail;
        // Every case has one 60 s limit, so finishing under 50 s proves that the small limit ended
        // the page.
        EXPECT_LT(took, 50s) << c.what;
        // Ended and reaped.
        if (c.stopChild) {
            // kill with signal 0 only checks the id and still succeeds on a zombie, so -1 means
            // the child was both ended and waited for.
            EXPECT_EQ(::kill(std::stoi(child), 0), -1) << c.what;
        }
        const std::string next = wordFor(recogniser, folder.file("pid"), failure);
        EXPECT_EQ(failure, std::nullopt) << c.what;
        EXPECT_NE(next, child) << c.what;
    }
}

TEST(ChildRecogniser, AfterAPageOverranTheClockTheNextGetTheShortDeadlineUntilOneIsRead) {
    ScratchFolder folder;
    // The first hang runs out the full 6 s; until a page is read again, later pages get the 1 s
    // limit, and after a read the 6 s comes back.
    ChildRecogniser recogniser(fakeProgram, PageDeadline{60s, 6s, 1s});
    std::optional<Failure> failure;
    const auto timed = [&](const char* page) {
        const auto began = std::chrono::steady_clock::now();
        wordFor(recogniser, folder.file(page), failure);
        return std::chrono::steady_clock::now() - began;
    };
    EXPECT_GE(timed("hang"), 6s);
    ASSERT_TRUE(failure);
    // The detail names the 6 s limit that ran out; the next one must name the 1 s limit and finish
    // sooner than 6 s.
    EXPECT_NE(failure->detail.find("6 秒"), std::string::npos) << failure->detail;
    EXPECT_LT(timed("hang"), 6s);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->detail.find("1 秒"), std::string::npos) << failure->detail;
    timed("pid");
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_GE(timed("hang"), 6s) << "the whole deadline again once a page was read";
}

// Polls every 10 ms for up to 60 s; returns false once that time has passed with the condition
// still false.
bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(TextRecognition, ClosingEndsTheChildAtWorkAndDropsThePagesWaiting) {
    ScratchFolder folder;
    const auto hang = folder.file("hang");
    std::promise<std::optional<Failure>> running;
    std::vector<std::string> calledFor;
    std::mutex mutex;
    {
        TextRecognition recognition(std::make_unique<ChildRecogniser>(fakeProgram));
        recognition.recognise(hang, [&](std::optional<Failure> failure, PageText) {
            running.set_value(std::move(failure));
        });
        recognition.recognise(folder.file("pid"), [&](std::optional<Failure>, PageText) {
            const std::lock_guard lock(mutex);
            calledFor.push_back("pid");
        });
        // The .pid file shows the fake has taken the hang page before the scope closes. The fake
        // renames it into place, so a file that exists already holds the whole id.
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(hang.string() + ".pid"); }));
    }
    int pid = 0;
    // Read after the destructor has returned, so the checks below see the state closing left
    // behind.
    std::ifstream(hang.string() + ".pid") >> pid;
    ASSERT_GT(pid, 0);
    // Killed and reaped: the id names no process any more.
    EXPECT_EQ(::kill(pid, 0), -1);
    // ESRCH rather than another error, so the process is gone and not merely out of reach.
    EXPECT_EQ(errno, ESRCH);
    auto result = running.get_future();
    // The destructor has already run the first callback with cancelled, so the future must be
    // ready without waiting; the pid page's callback must never run.
    ASSERT_EQ(result.wait_for(0s), std::future_status::ready);
    const std::optional<Failure> failure = result.get();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, Cause::cancelled);
    EXPECT_TRUE(calledFor.empty());
}

// A stand-in that answers each page's name as its one word.
class NameRecogniser : public Recogniser {
public:
    // Throws for the page named bad, so the test sees TextRecognition turn an exception into a
    // failure. Any other page gets one block, one line and one word holding the file name.
    std::optional<Failure> recognise(const std::filesystem::path& image, PageText& text, std::stop_token) override {
        if (image.filename() == "bad") throw std::runtime_error("bad page");
        text = PageText{{{{{{{image.filename().string(), {0, 0, 1, 1}, 90}}}}}}};
        return std::nullopt;
    }
};

TEST(TextRecognition, PagesInTheOrderGivenEachToItsCallback) {
    std::mutex mutex;
    std::vector<std::string> results;
    std::promise<void> last;
    {
        TextRecognition recognition(std::make_unique<NameRecogniser>());
        for (const char* name : {"1", "bad", "3"}) {
            recognition.recognise(name, [&, name](std::optional<Failure> failure, PageText text) {
                const std::lock_guard lock(mutex);
                results.push_back(failure ? describe(*failure) : text.blocks[0].lines[0].words[0].text);
                // Pages are handled in the order given, so the callback for 3 is the last, and
                // waiting on it means all three have run before the scope closes.
                if (std::string(name) == "3") last.set_value();
            });
        }
        ASSERT_EQ(last.get_future().wait_for(60s), std::future_status::ready);
    }
    // The exception's message appears inside describe's text for the bad page's failure, and the
    // pages on either side are still read.
    EXPECT_EQ(results, (std::vector<std::string>{"1", "无法识别文字：bad page", "3"}));
}

}  // namespace
}  // namespace pagiro::test
