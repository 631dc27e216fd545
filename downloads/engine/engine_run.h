#pragma once
// One run of a Download: the state shared by the program's thread (the
// Download), the thread driving libcurl and the thread delivering events.

#include <atomic>
#include <cstdint>

#include "downloads/engine/download_engine.h"

namespace pagiro {

// Where a run begins: from nothing (a fresh run), or from resume data.
struct StartPoint {
    bool fresh = true;
    std::int64_t done = 0;
    std::int64_t total = -1;   // -1: not known
    Text validator;            // ETag or Last-Modified of the bytes done
};

// Taken from setNetworkOptions when a run starts; the defaults stand for 0.
struct NetworkOptions {
    int receiveBufferBytes = 0;   // 0: libcurl's own
    int retryWaitMs = 1000;
    int retryCount = 3;
};

struct EngineRun {
    EngineRun(int runId, const TaskParam& taskParam) : id(runId), param(taskParam) {}

    const int id;
    const TaskParam param;

    // Written by the libcurl thread only; read anywhere.
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> speedBytes{0};
    // Set once the delivery of transferEnded has returned.
    std::atomic<bool> released{false};

    // Guarded by the event delivery's mutex.
    std::int64_t total = -1;
    Text validator;
    bool ended = false;      // transferEnded is queued: no further event
    bool silenced = false;   // destroyed: queued events are dropped
};

}  // namespace pagiro
