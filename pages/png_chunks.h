#pragma once
// What a PDF needs from a page's PNG to carry its pixels as they are: the
// header, the palette, and where the compressed image data lies in the file.
// A PDF's Flate filter with PNG predictors reads that data unchanged, so a
// page costs a copy, not a decode and a compression.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "pages/png_reader.h"

namespace pagiro {

struct PngChunks {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
    bool transparency = false;  // a tRNS chunk
    std::string palette;        // PLTE: 3 bytes an entry
    // The resolution pHYs states, across and down, in whole dpi; 0 when it
    // states none (no pHYs, or only the pixels' aspect).
    int dpiAcross = 0;
    int dpiDown = 0;
    struct Span {
        std::int64_t offset;
        std::uint32_t length;
    };
    std::vector<Span> imageData;  // each IDAT's data, in order

    // A PDF image reads the colours' data unchanged: rows not interlaced,
    // and no alpha channel woven into them.
    bool embeddable() const;
    // An alpha channel or a transparent colour (or palette entries): a PDF
    // needs it as a mask of its own.
    bool alpha() const;
};

// Walks the file's chunks without reading the image data. A file that cannot
// be read is diskError, one whose chunks are broken badContent; the detail
// names it.
std::optional<Failure> readPngChunks(const std::filesystem::path& file, PngChunks& chunks);

// Appends the image data of every IDAT, each checked against its CRC, to out.
std::optional<Failure> readImageData(const std::filesystem::path& file, const PngChunks& chunks, std::string& out);

}  // namespace pagiro
