#include "text/giving_way.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "base/os.h"

namespace pagiro {

bool othersWantTheMachine(int runnable, int processors) {
    return runnable - 1 >= std::max(1, processors - 1);
}

void GivingWay::whileBusy() {
    using namespace std::chrono_literals;
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    while (left_ > 0ms) {
        const std::optional<int> runnable = runnableThreads();
        if (!runnable || !othersWantTheMachine(*runnable, processors)) return;
        std::this_thread::sleep_for(10ms);
        left_ -= 10ms;
    }
}

bool giveWayWhileBusy(void* cancelThis, int) {
    static_cast<GivingWay*>(cancelThis)->whileBusy();
    return false;
}

}  // namespace pagiro
