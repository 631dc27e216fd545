#pragma once
// Where cairo's statuses become Failures, and cairo's output stream meets an
// OwnedTmpFile.

#include <cairo.h>

#include <optional>
#include <string>

#include "base/failure.h"
#include "pages/owned_tmp_file.h"

namespace pagiro {

// A cairo_write_func_t over an OwnedTmpFile passed as the closure.
cairo_status_t writeToTmpFile(void* tmpFile, const unsigned char* data, unsigned int length);

// nullopt for CAIRO_STATUS_SUCCESS. A write error is the file's own cause
// when it kept one (diskFull for ENOSPC), else diskError; reading a file that
// is missing or unreadable is diskError; anything else (a PNG cairo cannot
// decode, a size it refuses) is badContent. detail names the file.
std::optional<Failure> cairoFailure(cairo_status_t status, const std::string& detail,
                                    const OwnedTmpFile* output = nullptr);

}  // namespace pagiro
