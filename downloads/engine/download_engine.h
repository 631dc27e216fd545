#pragma once
// The background download engine. One thread drives every transfer through
// libcurl's multi interface; a second delivers events in order. Threads never
// grow with the number of downloads, and a download costs a few hundred bytes
// while it waits.
//
// A download writes target + ".tmp" and, once the body is complete (exactly
// its announced length), gives it the target name without ever replacing a
// file. The ".tmp" has one owner: it is opened without truncation and locked,
// so a second writer fails (fileBusy) instead of spoiling it. A ".tmp" left by
// an earlier run is continued from its length with Range (and If-Range when a
// validator is known); a 200 answer restarts it from 0.
//
// Every call returns promptly, from any thread, also from inside a listener
// call.

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "web/origin.h"

namespace pagiro {

struct DownloadId {
    std::uint64_t value = 0;  // 0 names no download; ids are never reused
    auto operator<=>(const DownloadId&) const = default;
};

// What a paused download needs to go on: the bytes in its ".tmp" and the
// server's validator (ETag or Last-Modified), empty when none was given.
struct ResumeState {
    std::int64_t bytesDone = 0;
    std::string validator;
    bool operator==(const ResumeState&) const = default;
};

struct DownloadRequest {
    std::string url;
    std::filesystem::path target;  // the final file; the engine writes target + ".tmp"
    ResumeState resume;            // from pause(); default: go on from the ".tmp" on disk, if any
};

enum class EngineEventKind {
    sizeKnown,  // bytes: the total size; once per start, when the answer announces it
    retrying,   // bytes: the position the next attempt starts from; failure: why the last one stopped
    finished,   // bytes: the size; the target is on disk under its final name (or already was)
    failed,     // bytes: the bytes done; failure: why; the ".tmp" stays. The last event of a start
};

struct EngineEvent {
    EngineEventKind kind;
    DownloadId id;
    std::int64_t bytes = 0;
    std::optional<Failure> failure;
};

// Called on the engine's delivery thread, one event at a time, in order per
// download. It should return quickly (hand the event over to its own thread).
class EngineListener {
public:
    virtual void onEngineEvent(const EngineEvent& event) = 0;

protected:
    ~EngineListener() = default;
};

struct EngineOptions {
    int maxHostConnections = 8;
    int retryCount = 3;                               // retries after a transient failure
    std::chrono::milliseconds retryWait{1000};        // before the first retry, doubled after
    std::chrono::milliseconds connectTimeout{20'000};
    std::int64_t lowSpeedBytes = 1024;                // an attempt below this many bytes per second
    std::chrono::seconds lowSpeedTime{30};            // for this long fails (tooSlow) and is retried
    std::int64_t maxFileBytes = 64 * 1024 * 1024;     // tooLarge past it, or past the announced length
    long receiveBufferBytes = 102400;                 // libcurl's, per connection: most tiles in one read
    std::optional<Origin> origin;                     // redirects only within it; none: never follow
    int maxRedirects = 5;
};

// The numbers of one download that has not ended.
struct DownloadProgress {
    DownloadId id;
    std::int64_t bytesDone = 0;   // in the ".tmp", earlier runs included
    std::int64_t total = -1;      // -1 until announced
    std::int64_t bytesSinceLastPoll = 0;
};

class EngineCore;

class DownloadEngine {
public:
    DownloadEngine(EngineListener& listener, EngineOptions options = {});
    // Stops every transfer at once and joins the threads; the ".tmp" files
    // stay for the next run, and no event is delivered after it returns.
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    DownloadId start(DownloadRequest request);
    // Stops the download and keeps its ".tmp"; its resume state, or nothing
    // when it had already ended (its last event may still be on its way).
    // No event of it is delivered once this returns, but one whose delivery
    // had begun.
    std::optional<ResumeState> pause(DownloadId id);
    // Stops the download and deletes its ".tmp" (an ended one's too). No event
    // of it is delivered once this returns, but one whose delivery had begun.
    void remove(DownloadId id);
    // Every download that has not ended, in one go; each one's byte count
    // since the previous poll starts again from 0.
    std::vector<DownloadProgress> poll();

private:
    std::shared_ptr<EngineCore> core_;
};

}  // namespace pagiro
