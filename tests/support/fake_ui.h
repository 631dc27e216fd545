#pragma once
// A Ui for tests: it records what the program shows, and its time is the
// test's. Timers fire in virtual time; work posted from other threads runs
// when the test pumps. runUntil pumps posted work as it arrives and, whenever
// nothing has arrived for a moment, jumps virtual time to the next timer, so
// pacing of seconds costs the test nothing.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/status_line.h"
#include "app/ui.h"

namespace pagiro::test {

class FakeUi final : public Ui {
public:
    FakeUi();
    ~FakeUi() override;

    // Records the event and what the window would show for it.
    void notify(const AppEvent& event) override;
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds period, bool repeating,
                                      std::function<void()> tick) override;
    void post(std::function<void()> work) override;
    void openFile(const std::filesystem::path& path) override { openedFiles.push_back(path); }
    void openFolder(const std::filesystem::path& path) override { openedFolders.push_back(path); }

    // Virtual time since the FakeUi was made.
    std::chrono::milliseconds now() const { return now_; }
    // Runs the posted work, then every timer due within the next span, in
    // order of time (posted work in between), and leaves time span later.
    void advance(std::chrono::milliseconds span);
    // Runs work posted so far (and what it posts); how many ran.
    std::size_t runPosted();
    // See above. False when realDeadline passed first.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds realDeadline = std::chrono::seconds(30));
    // Timers that are still running.
    std::size_t activeTimers() const;
    // Once closing, posted work is dropped.
    void close();

    std::string status() const { return statusHistory.empty() ? std::string{} : statusHistory.back(); }
    // The events of one kind, in order.
    template <class Kind>
    std::vector<Kind> eventsOf() const {
        std::vector<Kind> found;
        for (const AppEvent& event : events) {
            if (const Kind* e = std::get_if<Kind>(&event)) found.push_back(*e);
        }
        return found;
    }

    std::vector<AppEvent> events;
    std::vector<std::string> statusHistory;
    struct Notice {
        std::string text;
        std::string title;
    };
    std::vector<Notice> notices;
    int downloadsShown = 0;
    bool listingEnabled = true;
    std::vector<PageReport> pageReports;
    std::vector<std::pair<std::string, std::filesystem::path>> savedSections;
    std::vector<std::filesystem::path> openedFiles;
    std::vector<std::filesystem::path> openedFolders;

private:
    struct TimerState;
    class FakeTimer;
    // The earliest timer due at or before limit; null when none.
    std::shared_ptr<TimerState> nextDue(std::chrono::milliseconds limit);
    void fire(const std::shared_ptr<TimerState>& timer);

    StatusLine statusLine_;
    std::chrono::milliseconds now_{0};
    std::vector<std::weak_ptr<TimerState>> timers_;
    std::uint64_t timerSequence_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    bool closing_ = false;
};

}  // namespace pagiro::test
