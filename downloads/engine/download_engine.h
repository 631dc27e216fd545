#pragma once
// The background download engine. One thread drives every transfer through
// libcurl's multi interface; a second delivers events in order. Threads never
// grow with the number of downloads, and a download costs a few hundred bytes
// while it waits, is paused or has failed.
//
// A download keeps its id from start() to remove(): pause, resume, failure and
// retry keep it, and its events come under it. It writes the ".tmp" its
// request names and, once the body is complete (exactly its announced length,
// and a whole image), gives it the target name without ever replacing a file.
// The ".tmp" has one owner: it is opened without truncation, never through a
// symlink, and locked, so a second writer fails (fileBusy) instead of
// spoiling it. The validator (ETag or Last-Modified) of its bytes is kept in
// the request's validator file, so a later run goes on from them with Range
// and always If-Range; a ".tmp" without one starts again from 0, as does any
// answer of 200, and a 206 under another validator or none (a server that
// ignored If-Range): at once, without spending a retry. A weak ETag vouches
// for no bytes. The engine is the only one that deletes a ".tmp" (and its
// validator file): on remove(), and when a download fails for a reason no
// retry mends (tooLarge, offSite) or before its first byte.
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
#include "web/request_policy.h"

namespace pagiro {

struct DownloadId {
    std::uint64_t value = 0;  // 0 names no download; ids are never reused
    auto operator<=>(const DownloadId&) const = default;
};

// What a finished body must be before it gets the target name.
enum class ExpectedBody {
    png,       // a whole PNG: the signature, a sane header, the end chunk last
    anything,
};

// The caller's layout decides every path; the engine makes none of its own.
struct DownloadRequest {
    std::string url;
    std::filesystem::path target;         // the final file
    std::filesystem::path tmp;            // where the body grows; the engine owns it
    std::filesystem::path validatorFile{};  // beside tmp: what vouches for its bytes across runs; empty: none kept
    ExpectedBody expected = ExpectedBody::png;  // anything else is notAnImage, retried from 0
};

enum class EngineEventKind {
    sizeKnown,  // bytes: the total size; once per run, when the answer announces it
    retrying,   // bytes: the position the next attempt starts from; failure: why the last one stopped
    finished,   // bytes: the size; the target is on disk under its final name (or already was)
    failed,     // bytes: the bytes done; failure: why. The last event of a run; resume() starts another
};

struct EngineEvent {
    EngineEventKind kind;
    DownloadId id;
    std::int64_t bytes = 0;
    std::optional<Failure> failure;
    // retrying: the wait before the next attempt, and whether the site asked
    // for it (Retry-After on 503 or 429) rather than the engine's back-off.
    std::chrono::milliseconds wait{0};
    bool siteAskedToWait = false;
};

// Called on the engine's delivery thread, one event at a time, in order per
// download. It should return quickly (hand the event over to its own thread).
class EngineListener {
public:
    virtual void onEngineEvent(const EngineEvent& event) = 0;

protected:
    ~EngineListener() = default;
};

// How the engine paces itself; what a request may do (origin, caps, limits)
// is the RequestPolicy it shares with the page fetch.
struct EngineOptions {
    int maxHostConnections = 8;
    int retryCount = 3;                               // retries after a transient failure
    std::chrono::milliseconds retryWait{1000};        // before the first retry, doubled after
    std::chrono::milliseconds maxSiteWait{60'000};    // the most of a Retry-After that is honoured
    long receiveBufferBytes = 102400;                 // libcurl's, per connection: most tiles in one read
};

// The numbers of one download that is running (waiting for a connection,
// transferring, or waiting to retry).
struct DownloadProgress {
    DownloadId id;
    std::int64_t bytesDone = 0;   // in the ".tmp", earlier runs included
    std::int64_t total = -1;      // -1 until announced
    std::int64_t bytesSinceLastPoll = 0;
};

class EngineCore;

class DownloadEngine {
public:
    DownloadEngine(EngineListener& listener, RequestPolicy policy = {}, EngineOptions options = {});
    // Stops every transfer at once and joins the threads; the ".tmp" files
    // stay for the next run, and no event is delivered after it returns.
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // A new download, started at once. It fails (fileBusy) when another
    // download of this engine, not removed, has the same ".tmp".
    DownloadId start(DownloadRequest request);
    // Stops a running download and keeps it and its ".tmp"; the bytes in the
    // ".tmp", or nothing when it was not running (its last event may still
    // be on its way). No event of it is delivered once this returns, but one
    // whose delivery had begun.
    std::optional<std::int64_t> pause(DownloadId id);
    // Starts a paused or failed download again from its ".tmp", under the
    // same id; false when it is neither (running, finished, removed). An
    // event of the earlier run not yet delivered is dropped.
    bool resume(DownloadId id);
    // Stops the download, deletes its ".tmp" and validator file, and forgets
    // it. A finished download is forgotten already: nothing happens. No
    // event of it is delivered once this returns, but one whose delivery had
    // begun.
    void remove(DownloadId id);
    // Every running download, in one go; each one's byte count since the
    // previous poll starts again from 0.
    std::vector<DownloadProgress> poll();

private:
    std::shared_ptr<EngineCore> core_;
};

}  // namespace pagiro
