#pragma once
// One download as every engine thread sees it, from start() to remove(). The
// numbers are atomics, so poll() reads them without stopping the transfer; the
// rest that changes is guarded by the DownloadBook's mutex.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "downloads/engine/download_engine.h"

namespace pagiro {

enum class DownloadPhase { running, paused, failed, over };  // over: finished or removed

// The validator file beside the ".tmp", as far as this download knows.
enum class SideFile : std::uint8_t {
    absent,
    current,  // holds the validator of the bytes in the ".tmp"
    stale,    // may be there, vouching for nothing
};

struct DownloadState {
    // tmp: absolute and normal, so that one file has one name here.
    DownloadState(DownloadId downloadId, DownloadRequest request, const std::filesystem::path& normalTmp)
        : id(downloadId),
          url(std::move(request.url)),
          target(request.target.native()),
          tmp(normalTmp.native()),
          validatorFile(request.validatorFile.native()),
          expected(request.expected) {}

    const DownloadId id;
    const std::string url;
    // The paths in the file system's own text: a std::filesystem::path keeps
    // every component besides, several hundred bytes a download.
    const std::string target;
    const std::string tmp;
    const std::string validatorFile;  // empty: none kept
    const ExpectedBody expected;

    // Written by the transfer thread while a run goes on; kept across runs.
    std::atomic<std::int64_t> bytesDone{0};
    std::atomic<std::int64_t> total{-1};
    std::atomic<std::int64_t> sinceLastPoll{0};

    // Guarded by the book's mutex; the transfer thread, the only writer of
    // the validator, reads it without.
    std::string validator;  // of the bytes in the ".tmp"
    SideFile sideFile = SideFile::absent;
    DownloadPhase phase = DownloadPhase::running;
    // Another number with every start, pause, resume and remove: a transfer
    // or an event of an earlier run touches nothing any more.
    std::uint32_t run = 0;
    // False when another download of this engine had the ".tmp" when this
    // run began: it fails with fileBusy and never touches the file.
    bool ownsTmp = false;
};

}  // namespace pagiro
