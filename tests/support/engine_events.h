#pragma once
// Helpers for the download engine's tests: an event log that tests wait on
// with a deadline, a scratch directory, and file bodies.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/engine/download_engine.h"

namespace pagiro::test {

struct RecordedEvent {
    int type = 0;
    std::int64_t value = 0;
    int taskId = 0;
};

class EngineEventLog {
public:
    // Records every event; onEvent runs inside the callback before recording.
    EngineEventCallback callback();
    std::function<void(const RecordedEvent&)> onEvent;

    std::vector<RecordedEvent> events() const;
    std::vector<int> types() const;
    bool waitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
    // Until an event of that type has been recorded.
    bool waitForType(int type, std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

// A fresh directory under the system's temporary directory, removed at the end.
class EngineScratchDir {
public:
    EngineScratchDir();
    ~EngineScratchDir();
    EngineScratchDir(const EngineScratchDir&) = delete;
    EngineScratchDir& operator=(const EngineScratchDir&) = delete;
    // A file name inside it, as the engine takes it (ASCII, so system text as is).
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// size bytes that differ from file to file (seed) and from position to position.
std::string engineTestBody(std::size_t size, unsigned seed);
std::string readWholeFile(const std::string& path);

// Polls condition until it holds or the deadline passes.
bool engineWaitUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds deadline = std::chrono::seconds(20));

}  // namespace pagiro::test
