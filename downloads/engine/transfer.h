#pragma once
// One run as the libcurl thread sees it: where the file stands, what the
// current connection is doing, and how its end is judged. Only the libcurl
// thread touches a Transfer.

#include <chrono>
#include <string>

#include "web/curl_handles.h"
#include "downloads/engine/engine_file.h"
#include "downloads/engine/event_delivery.h"

namespace pagiro {

enum class Outcome { finished, retry, failed };

struct Transfer {
    Transfer(RunPtr runToDrive, const StartPoint& from, const NetworkOptions& options, EventDelivery& eventQueue);

    // What the body of the current response is for.
    enum class Body { pending, writing, discarding, restart, diskError };

    RunPtr run;
    EventDelivery& events;
    const NetworkOptions net;
    const std::string hostKey;
    bool fresh;
    std::int64_t position;            // bytes of the file done
    std::int64_t total;               // -1: not known
    Text validator;
    std::int64_t announcedTotal = -1; // the size sizeKnown gave; -1: not sent
    int retriesDone = 0;
    std::chrono::steady_clock::time_point retryAt;

    // The current connection.
    CurlEasy easy;
    CurlList headers;
    EngineFile file;
    std::int64_t attemptStart = 0;
    std::chrono::steady_clock::time_point startedAt;
    std::chrono::steady_clock::time_point lastByteAt;   // or the connection's start
    std::int64_t connectionBytes = 0;
    bool paused = false;                                // held back by speedLimit
    std::chrono::steady_clock::time_point pausedUntil;
    Body body = Body::pending;
    long status = 0;
};

// Opens the file for the next connection (fileExists and emptying on a fresh
// run, trimming to the bytes done otherwise). False when it cannot be opened.
bool openTransferFile(Transfer& transfer);
// Points the easy handle at the transfer, asking for the bytes not done yet.
void configureTransfer(Transfer& transfer, CURL* easy);
// Judges a finished connection; the easy handle is still attached.
Outcome judgeTransfer(Transfer& transfer, CURLcode result);
// True when a connection that is not held back has received nothing for
// receiveTimeout: it is to be dropped and retried.
bool isSilent(const Transfer& transfer, std::chrono::steady_clock::time_point now);
// Lets a connection held back by speedLimit go on.
void resumeTransfer(Transfer& transfer);
// Moves the position, keeping the run's view in step.
void setPosition(Transfer& transfer, std::int64_t position);

}  // namespace pagiro
