#pragma once
// Helpers for the download engine's tests: a listener that records events and
// lets a test wait for them with a deadline, a scratch folder, and file bodies.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "downloads/engine/download_engine.h"

namespace pagiro::test {

class EngineEventLog final : public EngineListener {
public:
    void onEngineEvent(const EngineEvent& event) override;
    // Runs inside the listener call, before the event is recorded. Set it
    // before the first download starts.
    std::function<void(const EngineEvent&)> onEvent;

    std::vector<EngineEvent> events() const;
    // Only while no engine reports to it.
    void clear();
    std::vector<EngineEvent> eventsOf(DownloadId id) const;
    std::vector<EngineEventKind> kindsOf(DownloadId id) const;
    bool waitFor(const std::function<bool(const std::vector<EngineEvent>&)>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
    // The download's last event (finished or failed), once it has come.
    std::optional<EngineEvent> waitForEnd(DownloadId id,
                                          std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
    // The nth last event of the download's runs (the first is 1).
    std::optional<EngineEvent> waitForEnd(DownloadId id, std::size_t nth,
                                          std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
    std::optional<EngineEvent> waitForKind(DownloadId id, EngineEventKind kind,
                                           std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<EngineEvent> events_;
};

bool isEnd(const EngineEvent& event);

// A fresh folder under the system's temporary folder, removed at the end.
class EngineScratchDir {
public:
    EngineScratchDir();
    ~EngineScratchDir();
    EngineScratchDir(const EngineScratchDir&) = delete;
    EngineScratchDir& operator=(const EngineScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::filesystem::path tmpOf(const std::filesystem::path& target);
std::filesystem::path validatorOf(const std::filesystem::path& target);
// A request for url into target, its ".tmp" and validator file beside it.
DownloadRequest requestFor(std::string url, const std::filesystem::path& target);
// size bytes that differ from file to file (seed) and from position to position.
std::string engineTestBody(std::size_t size, unsigned seed);
std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);

// Polls condition until it holds or the deadline passes.
bool engineWaitUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds deadline = std::chrono::seconds(20));

// The engine threads of this process (named "pagiro-..."), from /proc.
int engineThreadCount();

}  // namespace pagiro::test
