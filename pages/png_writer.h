#pragma once
// A page written as a PNG row by row, with libspng, to its ".tmp": the rows
// come as they are stitched and leave compressed, so no whole page is held.
// Compression is chosen for speed at a size below cairo's former one: see
// png_writer.cpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "pages/colour_palette.h"
#include "pages/owned_tmp_file.h"
#include "pages/spng_context.h"

namespace pagiro {

enum class PngForm {
    palette,  // indices into a ColourPalette, 1 to 8 bits each as the palette's size allows
    rgb,      // every pixel opaque
    rgba,
};

class PngWriter {
public:
    enum class Row { written, notInPalette, failed };

    // name is the page's, for failures.
    PngWriter(OwnedTmpFile& output, std::string name) : output_(output), name_(std::move(name)) {}

    // Writes everything before the pixels. Rows come as RGB (channels 3, for
    // an opaque page) or RGBA (channels 4). palette is read here (palette form
    // only) and by every row, so it must not change until the last row. dpi,
    // when not 0, is the resolution the file states (pHYs).
    std::optional<Failure> begin(int width, int height, int channels, PngForm form,
                                 const ColourPalette* palette = nullptr, int dpi = 0);
    // The next row of width pixels. notInPalette leaves the file unusable.
    Row writeRow(const std::uint8_t* pixels);
    // Why a row failed: the file's own cause (diskFull, cancelled) when it has one.
    std::optional<Failure> failure() const { return failure_; }

private:
    Row fail(int error);

    OwnedTmpFile& output_;
    std::string name_;
    SpngContext context_;
    PngForm form_ = PngForm::rgba;
    const ColourPalette* palette_ = nullptr;
    int width_ = 0;
    int channels_ = 4;
    int bitDepth_ = 8;
    std::size_t rowBytes_ = 0;
    std::vector<std::uint8_t> indices_;
    std::vector<std::uint8_t> row_;
    std::optional<Failure> failure_;
};

}  // namespace pagiro
