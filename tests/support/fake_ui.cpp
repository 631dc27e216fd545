/*
 * Stands in for the program's window in tests. Each timer's state is shared: the FakeTimer handed
 * back holds one reference and marks the state dead when destroyed, while the FakeUi keeps only
 * weak references, so dropping the Timer is how a caller stops it. Virtual time moves only in
 * advance and fire, and never backwards. Posted work is the one part other threads touch, so its
 * queue sits behind the mutex and runs on whichever thread pumps runPosted, advance or runUntil.
 */
#include "support/fake_ui.h"

#include <algorithm>

#include "app/messages.h"

namespace pagiro::test {

struct FakeUi::TimerState {
    std::chrono::milliseconds due;
    std::chrono::milliseconds period;
    bool repeating;
    std::function<void()> tick;
    std::uint64_t sequence;  // equal due times fire in the order started
    // Cleared by the FakeTimer's destructor and when a one-shot timer fires; nextDue then drops
    // the entry.
    bool alive = true;
};

class FakeUi::FakeTimer final : public Timer {
public:
    explicit FakeTimer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    ~FakeTimer() override { state_->alive = false; }

private:
    std::shared_ptr<TimerState> state_;
};

// Every status text the StatusLine produces is appended, so status() reads the latest one and
// statusHistory keeps them all.
FakeUi::FakeUi() : statusLine_(*this, [this](const std::string& text) { statusHistory.push_back(text); }) {}
FakeUi::~FakeUi() { close(); }

void FakeUi::notify(const AppEvent& event) {
    events.push_back(event);
    statusLine_.onEvent(event);
    std::visit(Overloaded{
                   [&](const AddressRefused&) {
                       notices.push_back(Notice{std::string(message::badAddress), std::string(message::badAddressTitle)});
                   },
                   [&](const ListingBegan&) { listingEnabled = false; },
                   [&](const ListingEnded&) { listingEnabled = true; },
                   [&](const BatchBegan&) { ++downloadsShown; },
                   [&](const PageSettled& e) { pageReports.push_back(e.report); },
                   [&](const OutputWritten& e) {
                       if (e.output.kind == OutputKind::sectionPdf) savedSections.emplace_back(e.output.section, e.output.path);
                   },
                   IgnoreKinds<EditionFound, EditionRunBegan, BatchRefused, FolderMovedAside, PageRequested,
                               PageQueued, PageNotQueued, BatchEnded, BatchesHeld, UnfinishedTakenUp, SessionNotRestored, TileDamaged,
                               OutputFailed, OutputNotMade, EditionRunEnded, AllSettled>{},
               },
               event);
}

std::unique_ptr<Timer> FakeUi::startTimer(std::chrono::milliseconds period, bool repeating,
                                          std::function<void()> tick) {
    // Due counts from the current virtual time: a 500 ms timer started at 1200 is due at 1700. The
    // sequence breaks ties between equal due times.
    auto state = std::make_shared<TimerState>(
        TimerState{now_ + period, period, repeating, std::move(tick), ++timerSequence_});
    timers_.push_back(state);
    return std::make_unique<FakeTimer>(std::move(state));
}

void FakeUi::post(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        // After close(), work is dropped instead of queued, and a waiting runUntil is not woken.
        if (closing_) return;
        queue_.push_back(std::move(work));
    }
    posted_.notify_all();
}

void FakeUi::close() {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
}

std::size_t FakeUi::runPosted() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            const std::lock_guard lock(mutex_);
            if (queue_.empty()) return ran;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // The lock was released first, so work that posts more can take the mutex; what it posts
        // runs in this same call, since the loop stops only on an empty queue.
        work();
        ++ran;
    }
}

std::shared_ptr<FakeUi::TimerState> FakeUi::nextDue(std::chrono::milliseconds limit) {
    // Entries whose Timer was destroyed or whose one-shot already fired are pruned first, so the
    // scan below sees only live states.
    std::erase_if(timers_, [](const std::weak_ptr<TimerState>& timer) {
        const auto state = timer.lock();
        return !state || !state->alive;
    });
    std::shared_ptr<TimerState> next;
    for (const auto& timer : timers_) {
        const auto state = timer.lock();
        if (state->due > limit) continue;
        if (!next || state->due < next->due || (state->due == next->due && state->sequence < next->sequence)) {
            next = state;
        }
    }
    return next;
}

void FakeUi::fire(const std::shared_ptr<TimerState>& timer) {
    // A timer found late by runUntil fires at the current time rather than taking time back.
    now_ = std::max(now_, timer->due);
    if (timer->repeating) {
        // A repeating timer reschedules from the new time: period 1000 started at 0 fires at 1000
        // and at 2000 within advance(2500), which then leaves now at 2500.
        timer->due = now_ + timer->period;
    } else {
        timer->alive = false;
    }
    // The tick may destroy its own Timer: it runs on a copy.
    const std::function<void()> tick = timer->tick;
    tick();
}

void FakeUi::advance(std::chrono::milliseconds span) {
    const std::chrono::milliseconds end = now_ + span;
    // Work already posted runs before any timer; after each firing, what the tick posted runs
    // before the next timer is chosen.
    runPosted();
    while (const auto timer = nextDue(end)) {
        fire(timer);
        runPosted();
    }
    now_ = end;
}

bool FakeUi::runUntil(const std::function<bool()>& done, std::chrono::milliseconds realDeadline) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + realDeadline;
    // Long enough for a loopback answer to be handed over, short enough that
    // seconds of pacing pass in a blink.
    constexpr auto quiet = std::chrono::milliseconds(3);
    while (Clock::now() < deadline) {
        if (done()) return true;
        // Work that just ran may have posted more or met the condition, so the check starts over
        // before any waiting.
        if (runPosted() > 0) continue;
        {
            std::unique_lock lock(mutex_);
            if (posted_.wait_for(lock, quiet, [this] { return !queue_.empty(); })) continue;
        }
        // Nothing arrived within the quiet spell, so virtual time jumps to the next timer however
        // far off; with no timer at all the loop keeps waiting in real time until the deadline.
        if (const auto timer = nextDue(std::chrono::milliseconds::max())) fire(timer);
    }
    return done();
}

std::size_t FakeUi::activeTimers() const {
    return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(), [](const auto& timer) {
        const auto state = timer.lock();
        return state && state->alive;
    }));
}

}  // namespace pagiro::test
