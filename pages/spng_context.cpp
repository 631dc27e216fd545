/*
 * Turns a libspng error number into a Failure naming the file and libspng's words.
 */
#include "pages/spng_context.h"

namespace pagiro {

Failure spngFailure(int error, const std::string& detail) {
    const Cause cause = error == SPNG_IO_ERROR ? Cause::diskError : Cause::badContent;
    return Failure{cause, detail + ": " + spng_strerror(error)};
}

}  // namespace pagiro
