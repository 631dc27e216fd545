#pragma once
// Where libspng's contexts are owned and its error numbers become Failures.

#include <spng.h>

#include <memory>
#include <string>

#include "base/failure.h"

namespace pagiro {

struct SpngRelease {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngRelease>;

// A read that failed is diskError; anything else libspng refuses (a file that
// is not a PNG, ends early, fails its checksums, or is larger than allowed)
// is badContent. detail names the file, with libspng's own words after it.
Failure spngFailure(int error, const std::string& detail);

}  // namespace pagiro
