// The command's event loop: timers in order of their due time, a timer
// stopped from inside its own tick, work posted from another thread waking a
// loop that waits for a far timer, and the order of posted work kept across
// runUntil calls.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/console/event_loop.h"

namespace pagiro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EventLoop, TimersRunInOrderOfDueTimeAndOneStopsItselfInItsTick) {
    EventLoop loop;
    const auto start = Clock::now();
    std::vector<std::string> ran;
    auto late = loop.startTimer(30ms, false, [&] { ran.push_back("30"); });
    auto early = loop.startTimer(10ms, false, [&] { ran.push_back("10"); });
    auto middle = loop.startTimer(20ms, false, [&] { ran.push_back("20"); });
    auto stopped = loop.startTimer(15ms, false, [&] { ran.push_back("never"); });
    stopped.reset();

    std::unique_ptr<Timer> repeating;
    int ticks = 0;
    auto captured = std::make_shared<std::string>("tick");
    repeating = loop.startTimer(2ms, true, [&, captured] {
        ++ticks;
        // Destroying its own Timer: the rest of the tick still has what it captured.
        if (ticks == 3) repeating.reset();
        ran.push_back(*captured);
    });
    captured.reset();

    loop.runUntil([&] { return ran.size() == 6; });
    EXPECT_GE(Clock::now() - start, 30ms);
    std::erase(ran, "tick");
    EXPECT_EQ(ran, (std::vector<std::string>{"10", "20", "30"}));
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(repeating);
    // Nothing more comes: the stopped ones stay stopped.
    bool later = false;
    const auto last = loop.startTimer(40ms, false, [&] { later = true; });
    loop.runUntil([&] { return later; });
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(ran.size(), 3u);
}

TEST(EventLoop, WorkPostedFromAnotherThreadWakesTheLoopAndKeepsItsOrder) {
    EventLoop loop;
    const auto far = loop.startTimer(std::chrono::minutes(10), false, [] { FAIL() << "not due yet"; });
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i) loop.post([&ran, i] { ran.push_back(i); });
    });
    const auto start = Clock::now();
    loop.runUntil([&] { return ran.size() == 1000; });
    poster.join();
    EXPECT_LT(Clock::now() - start, 30s);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(EventLoop, WorkNotRunWhenDoneHeldRunsNextTimeInOrderAndNothingRunsOnceClosed) {
    EventLoop loop;
    std::vector<int> ran;
    for (int i = 0; i < 4; ++i) loop.post([&ran, i] { ran.push_back(i); });
    loop.runUntil([&] { return ran.size() == 1; });
    EXPECT_EQ(ran, std::vector<int>{0});
    loop.post([&ran] { ran.push_back(4); });
    loop.runUntil([&] { return ran.size() == 5; });
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));

    loop.post([&ran] { ran.push_back(5); });
    loop.close();
    loop.post([&ran] { ran.push_back(6); });
    bool timerRan = false;
    const auto timer = loop.startTimer(1ms, false, [&] { timerRan = true; });
    loop.runUntil([&] { return timerRan; });
    EXPECT_EQ(ran.size(), 5u);
}

}  // namespace
}  // namespace pagiro
