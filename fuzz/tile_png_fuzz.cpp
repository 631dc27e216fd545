// A tile as the stitcher decodes it: a hostile or cut-off PNG fails with its
// cause, never a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.h"
#include "pages/decoded_png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const DecodedPng decoded = decodePng(std::span<const std::uint8_t>(data, size), "0-0.png");
    if (decoded.failure) {
        // diskError only when libspng gets no memory for its context.
        PAGIRO_FUZZ_CHECK(decoded.failure->cause == Cause::badContent || decoded.failure->cause == Cause::diskError);
        PAGIRO_FUZZ_CHECK(decoded.width == 0 && decoded.height == 0 && decoded.rgba.empty());
    } else {
        PAGIRO_FUZZ_CHECK(decoded.width > 0 && decoded.height > 0);
        PAGIRO_FUZZ_CHECK(decoded.rgba.size() == std::size_t(decoded.width) * std::size_t(decoded.height) * 4);
    }
    return 0;
}
