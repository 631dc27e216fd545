#pragma once
// The recognising program runs at the lowest priority, yet on a machine of
// two cores a busy download still lost a third of its speed beside it: the
// scheduler gives it every moment the download's threads wait, and there it
// takes the caches and the memory's bandwidth they come back to. So between
// words it waits while others want every processor but one; for a while a
// page, not for good, so that a machine busy for hours still sees its pages
// read.

#include <chrono>

namespace pagiro {

// Whether the other threads that run or wait to run (runnable, the caller
// included) want every processor but the one the caller runs on.
bool othersWantTheMachine(int runnable, int processors);

// Waits while others want the machine, 10 ms at a time, until a page's
// budget of waiting is spent.
class GivingWay {
public:
    explicit GivingWay(std::chrono::milliseconds budget);
    void whileBusy();

private:
    std::chrono::milliseconds left_;
    int processors_;
};

// Tesseract's cancel callback, called between words, for a GivingWay
// (cancelThis). Never cancels.
bool giveWayWhileBusy(void* cancelThis, int words);

}  // namespace pagiro
