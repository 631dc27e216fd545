#pragma once
// The resume data a stopped run hands out: a versioned, self-checking blob.

#include <optional>

#include "downloads/engine/engine_run.h"

namespace pagiro {

struct ResumeState {
    Text url;
    Text localFile;
    std::int64_t done = 0;
    std::int64_t total = -1;
    Text validator;
};

Bytes encodeResumeData(const ResumeState& state);
// Nothing for empty, truncated, altered or foreign bytes.
std::optional<ResumeState> decodeResumeData(const Bytes& data);

}  // namespace pagiro
