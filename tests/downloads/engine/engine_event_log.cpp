/*
 * Records each engine event in a mutex-guarded vector and wakes every waiter through one condition
 * variable, so a test thread can block until a predicate over the whole recorded sequence holds or
 * a deadline passes. waitFor is the only blocking primitive, and waitForKind and waitForEnd are
 * predicates built on it. The rest are free helpers for engine tests: a per-instance scratch
 * folder, a request whose ".tmp" and validator paths sit beside the target, seeded bodies in a
 * PNG-like frame, whole-file reads and writes, a polling wait, and a count of this process's
 * engine threads.
 */
#include "tests/downloads/engine/engine_event_log.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace pagiro::test {

void EngineEventLog::onEngineEvent(const EngineEvent& event) {
    // Called before the lock is taken, so the hook may itself call events() or other locking
    // members without deadlocking.
    if (onEvent) onEvent(event);
    // Recorded and announced under the lock, and nothing touched after it:
    // a waiter may go on as soon as it sees the event.
    const std::lock_guard lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
}

std::vector<EngineEvent> EngineEventLog::events() const {
    const std::lock_guard lock(mutex_);
    // Returns a copy, so callers iterate a snapshot while the engine keeps appending.
    return events_;
}

void EngineEventLog::clear() {
    const std::lock_guard lock(mutex_);
    events_.clear();
}

std::vector<EngineEvent> EngineEventLog::eventsOf(DownloadId id) const {
    std::vector<EngineEvent> found;
    // Filters one snapshot; events recorded after it was taken are not seen.
    for (const EngineEvent& event : events()) {
        if (event.id == id) found.push_back(event);
    }
    return found;
}

std::vector<EngineEventKind> EngineEventLog::kindsOf(DownloadId id) const {
    std::vector<EngineEventKind> kinds;
    for (const EngineEvent& event : eventsOf(id)) kinds.push_back(event.kind);
    return kinds;
}

bool EngineEventLog::waitFor(const std::function<bool(const std::vector<EngineEvent>&)>& done,
                             std::chrono::milliseconds deadline) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before any sleep, so events already recorded satisfy it at once; on
    // timeout the result is the predicate's last value.
    return changed_.wait_for(lock, deadline, [&] { return done(events_); });
}

std::optional<EngineEvent> EngineEventLog::waitForKind(DownloadId id, EngineEventKind kind,
                                                       std::chrono::milliseconds deadline) const {
    std::optional<EngineEvent> found;
    waitFor(
        [&](const std::vector<EngineEvent>& events) {
            const auto at = std::find_if(events.begin(), events.end(),
                                         [&](const EngineEvent& e) { return e.id == id && e.kind == kind; });
            // Keeps the first match in record order, rechecked on every wakeup.
            if (at != events.end()) found = *at;
            return found.has_value();
        },
        deadline);
    return found;
}

bool isEnd(const EngineEvent& event) {
    // Only these two kinds close a run; sizeKnown and the rest never count as an end.
    return event.kind == EngineEventKind::finished || event.kind == EngineEventKind::failed;
}

std::optional<EngineEvent> EngineEventLog::waitForEnd(DownloadId id, std::chrono::milliseconds deadline) const {
    return waitForEnd(id, 1, deadline);
}

std::optional<EngineEvent> EngineEventLog::waitForEnd(DownloadId id, std::size_t nth,
                                                      std::chrono::milliseconds deadline) const {
    std::optional<EngineEvent> found;
    waitFor(
        [&](const std::vector<EngineEvent>& events) {
            std::size_t ends = 0;
            for (const EngineEvent& e : events) {
                // Counts this id's ends in record order: with [failed, finished] and nth 2 it
                // returns the finished event; nth 0 never matches, because ends is at least 1
                // after the increment.
                if (e.id == id && isEnd(e) && ++ends == nth) {
                    found = e;
                    return true;
                }
            }
            return false;
        },
        deadline);
    return found;
}

EngineScratchDir::EngineScratchDir() {
    // The process id keeps parallel test processes apart, and the counter keeps instances within
    // one process apart.
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pagiro-engine-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears a folder left over from an earlier process that had the same id.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

EngineScratchDir::~EngineScratchDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path tmpOf(const std::filesystem::path& target) {
    std::filesystem::path tmp = target;
    // += extends the file name instead of adding a path component: "a.png" becomes "a.png.tmp".
    tmp += ".tmp";
    return tmp;
}

std::filesystem::path validatorOf(const std::filesystem::path& target) {
    std::filesystem::path file = target;
    file += ".tmp.validator";
    return file;
}

DownloadRequest requestFor(std::string url, const std::filesystem::path& target) {
    return DownloadRequest{std::move(url), target, tmpOf(target), validatorOf(target)};
}

// Noise in a PNG's frame (signature, IHDR, a chunk of its own, IEND): what
// the engine checks of a finished tile. Below the frame's size, noise only.
std::string engineTestBody(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string body(size, '\0');
    for (char& c : body) c = static_cast<char>(random() & 0xFF);
    // Below this size the body stays pure noise, so frame-checking tests can use it as an invalid
    // tile.
    constexpr std::size_t frame = 33 + 12 + 12;
    if (size < frame) return body;
    // For size 100: noise is 43, its length goes big-endian into bytes 33 to 36 and the chunk type
    // into 37 to 40, its data fills 41 to 83, the CRC fills 84 to 87, and IEND takes 88 to 99.
    const std::uint32_t noise = static_cast<std::uint32_t>(size - frame);
    const char lengthBytes[] = {static_cast<char>(noise >> 24), static_cast<char>(noise >> 16),
                                static_cast<char>(noise >> 8), static_cast<char>(noise)};
    // 7 x 6 pixels, 8-bit RGB; the chunks' CRCs are noise, as nobody checks them here.
    const std::string head = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
                             std::string("\0\0\0\x07\0\0\0\x06\x08\x02\0\0\0", 13);
    body.replace(0, head.size(), head);
    // head.size() + 4 skips the IHDR CRC, which stays noise.
    body.replace(head.size() + 4, 8, std::string(lengthBytes, 4) + "noIs");
    body.replace(size - 12, 12, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    return body;
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool engineWaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds returns true even
        // with a zero deadline.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int engineThreadCount() {
    int count = 0;
    // Reads Linux's per-thread comm names for this process.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with("pagiro-")) ++count;
    }
    return count;
}

}  // namespace pagiro::test
