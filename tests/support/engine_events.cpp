/*
 * Test-side plumbing for the download engine. EngineEventLog turns engine callbacks into a locked,
 * growing list that tests block on through a condition variable. EngineScratchDir gives each
 * instance its own directory, named by process id and a counter. The free functions make seeded
 * random bodies, read files whole and poll a condition.
 */
#include "support/engine_events.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include <unistd.h>

namespace pagiro::test {

EngineEventCallback EngineEventLog::callback() {
    return [this](int type, int, std::int64_t value, std::int64_t, int id) {
        const RecordedEvent event{type, value, id};
        // onEvent runs before the lock is taken, so it may call events() or waitFor without
        // deadlocking, and it sees the event before any waiter does.
        if (onEvent) onEvent(event);
        // Recorded and announced under the lock, and nothing touched after it:
        // a waiter may destroy the log as soon as it sees the event.
        const std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
        return 0;
    };
}

std::vector<RecordedEvent> EngineEventLog::events() const {
    const std::lock_guard lock(mutex_);
    return events_;
}

std::vector<int> EngineEventLog::types() const {
    std::vector<int> types;
    for (const RecordedEvent& event : events()) types.push_back(event.type);
    return types;
}

bool EngineEventLog::waitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                             std::chrono::milliseconds deadline) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock before any wait, so an event recorded before the
    // call already counts; the result is false only if done still fails at the deadline.
    return changed_.wait_for(lock, deadline, [&] { return done(events_); });
}

bool EngineEventLog::waitForType(int type, std::chrono::milliseconds deadline) const {
    return waitFor(
        [type](const std::vector<RecordedEvent>& events) {
            for (const RecordedEvent& event : events) {
                if (event.type == type) return true;
            }
            return false;
        },
        deadline);
}

EngineScratchDir::EngineScratchDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pagiro-engine-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears whatever an earlier process with the same id left there.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

EngineScratchDir::~EngineScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string engineTestBody(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string body(size, '\0');
    // Each byte is the low eight bits of one draw, so a seed always gives the same body.
    for (char& c : body) c = static_cast<char>(random() & 0xFF);
    return body;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool engineWaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace pagiro::test
