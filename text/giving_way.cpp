/*
 * Sleeps in 10 ms steps, within a spending budget, while other runnable threads fill every
 * processor but the caller's.
 */
#include "text/giving_way.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "base/os.h"

namespace pagiro {

// On two processors this holds from two runnable threads. On one, it also takes two, since others
// must be at least 1.
bool othersWantTheMachine(int runnable, int processors) {
    return runnable - 1 >= std::max(1, processors - 1);
}

GivingWay::GivingWay(std::chrono::milliseconds budget)
    : left_(budget), processors_(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))) {}

void GivingWay::whileBusy() {
    using namespace std::chrono_literals;
    while (left_ > 0ms) {
        const std::optional<int> runnable = runnableThreads();
        if (!runnable || !othersWantTheMachine(*runnable, processors_)) return;
        std::this_thread::sleep_for(10ms);
        left_ -= 10ms;
    }
}

bool giveWayWhileBusy(void* cancelThis, int) {
    static_cast<GivingWay*>(cancelThis)->whileBusy();
    return false;
}

}  // namespace pagiro
