#pragma once
// One started download as every engine thread sees it. The numbers are
// atomics, so poll() reads them without stopping the transfer; the rest that
// changes is guarded by the DownloadBook's mutex.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "downloads/engine/download_engine.h"

namespace pagiro {

struct DownloadState {
    // target: absolute and normal, so that one file has one name here.
    DownloadState(DownloadId downloadId, std::string address, std::filesystem::path targetPath, ResumeState resume,
                  bool ownsItsTarget)
        : id(downloadId),
          url(std::move(address)),
          target(std::move(targetPath)),
          ownsTarget(ownsItsTarget),
          bytesDone(resume.bytesDone),
          validator(std::move(resume.validator)) {}

    std::filesystem::path tmpPath() const {
        std::filesystem::path tmp = target;
        tmp += ".tmp";
        return tmp;
    }

    const DownloadId id;
    const std::string url;
    const std::filesystem::path target;
    // False when another download of this engine had the target already: this
    // one fails with fileBusy and never touches the file.
    const bool ownsTarget;

    // Written by the transfer thread only. Before the first attempt, as
    // start() was given them.
    std::atomic<std::int64_t> bytesDone;
    std::atomic<std::int64_t> total{-1};
    std::atomic<std::int64_t> sinceLastPoll{0};

    // Guarded by the book's mutex; the transfer thread, its only writer,
    // reads it without.
    std::string validator;  // of the bytes in the ".tmp"
    bool over = false;      // ended, paused or removed: no event is queued any more, the file is let go
    bool silenced = false;  // paused or removed: queued events are dropped as well
};

}  // namespace pagiro
