// A tile as the stitcher decodes it: a hostile or cut-off PNG fails with its
// cause, never a crash or a hang. The decoder reads files, so each input is
// written to one first.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"
#include "pages/decoded_png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    static const std::filesystem::path tile = fuzz::scratchFolder() / "0-0.png";
    {
        std::ofstream file(tile, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        PAGIRO_FUZZ_CHECK(file.good());
    }
    const DecodedPng decoded = decodePng(tile);
    if (decoded.failure) {
        PAGIRO_FUZZ_CHECK(!decoded.surface);
        // cairo names a cut-off file a read error.
        PAGIRO_FUZZ_CHECK(decoded.failure->cause == Cause::badContent || decoded.failure->cause == Cause::diskError);
    } else {
        PAGIRO_FUZZ_CHECK(decoded.surface && decoded.width > 0 && decoded.height > 0);
    }
    return 0;
}
