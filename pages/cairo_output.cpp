/*
 * Connects cairo's C output and its statuses to OwnedTmpFile and Failure. writeToTmpFile is handed
 * to cairo as its write callback, with the OwnedTmpFile as the closure. cairoFailure later turns
 * cairo's status into a Failure and prefers the cause that the file kept from the failed write.
 */
#include "pages/cairo_output.h"

namespace pagiro {

cairo_status_t writeToTmpFile(void* tmpFile, const unsigned char* data, unsigned int length) {
    // cairo's C code is on the stack: nothing may be thrown through it.
    try {
        // A false write leaves the file's writeFailure set, and cairoFailure reads it back when
        // given the same file.
        return static_cast<OwnedTmpFile*>(tmpFile)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                       : CAIRO_STATUS_WRITE_ERROR;
    } catch (...) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

std::optional<Failure> cairoFailure(cairo_status_t status, const std::string& detail,
                                    const OwnedTmpFile* output) {
    switch (status) {
    case CAIRO_STATUS_SUCCESS:
        return std::nullopt;
    case CAIRO_STATUS_WRITE_ERROR:
        if (output != nullptr) {
            // Without a file, or when the file kept no failure, a write error is a plain
            // diskError.
            if (auto failure = output->writeFailure()) return failure;
        }
        return Failure{Cause::diskError, detail};
    case CAIRO_STATUS_FILE_NOT_FOUND:
    case CAIRO_STATUS_READ_ERROR:
        return Failure{Cause::diskError, detail};
    default:
        return Failure{Cause::badContent, detail};
    }
}

}  // namespace pagiro
