#include "pages/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "pages/page_resolution.h"

namespace pagiro {
namespace {

// Chosen by measurement (bench/page_assembly) on the sample site's pages
// (noise paper, a few inks) and on a page of grainy photos and small text.
// zlib at level 1 or 2 with one filter is several times as fast as cairo's
// level 6 with every filter tried on every row, and no larger:
// - a palette page: no filter (the PNG book's advice for indices) and
//   run-length matching only: the fastest and the smallest we tried (on the
//   sample site's page 4 bits a pixel, 699 KB, below ImageMagick's 725 KB);
// - a true-colour page: level 2 and no filter. Up, Sub and Paeth each made
//   the photo page larger (1417 to 1487 KB against 1179 KB) and slower:
//   grain and scanned paper do not predict from their neighbours.
constexpr int paletteLevel = 1;
constexpr int paletteStrategy = Z_RLE;
constexpr int paletteFilters = SPNG_FILTER_CHOICE_NONE;
constexpr int colourLevel = 2;
constexpr int colourStrategy = Z_DEFAULT_STRATEGY;
constexpr int colourFilters = SPNG_FILTER_CHOICE_NONE;

int bitDepthFor(int colours) {
    if (colours <= 2) return 1;
    if (colours <= 4) return 2;
    if (colours <= 16) return 4;
    return 8;
}

int writeToTmp(spng_ctx*, void* output, void* data, std::size_t length) {
    // libspng's C code is on the stack: nothing may be thrown through it.
    try {
        return static_cast<OwnedTmpFile*>(output)->write(static_cast<const unsigned char*>(data), length)
                   ? 0
                   : SPNG_IO_ERROR;
    } catch (...) {
        return SPNG_IO_ERROR;
    }
}

// Indices of bitDepth bits packed into bytes, the leftmost pixel in the high bits.
void pack(const std::uint8_t* indices, int count, int bitDepth, std::uint8_t* out) {
    const int perByte = 8 / bitDepth;
    for (int x = 0; x < count; x += perByte) {
        unsigned byte = 0;
        const int end = std::min(count, x + perByte);
        for (int i = x; i < end; ++i) byte |= unsigned{indices[i]} << (8 - bitDepth * (i - x + 1));
        *out++ = static_cast<std::uint8_t>(byte);
    }
}

}  // namespace

std::optional<Failure> PngWriter::begin(int width, int height, int channels, PngForm form,
                                        const ColourPalette* palette, int dpi) {
    form_ = form;
    channels_ = channels;
    palette_ = palette;
    width_ = width;
    context_.reset(spng_ctx_new(SPNG_CTX_ENCODER));
    spng_ctx* const context = context_.get();
    if (!context) return Failure{Cause::diskError, name_ + ": out of memory"};
    spng_set_png_stream(context, writeToTmp, &output_);

    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    std::size_t rowBytes = std::size_t(width) * 4;
    if (form == PngForm::palette) {
        bitDepth_ = bitDepthFor(palette->size());
        header.color_type = SPNG_COLOR_TYPE_INDEXED;
        rowBytes = (std::size_t(width) * std::size_t(bitDepth_) + 7) / 8;
        indices_.resize(std::size_t(width));
    } else {
        bitDepth_ = 8;
        header.color_type = form == PngForm::rgb ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        if (form == PngForm::rgb) rowBytes = std::size_t(width) * 3;
    }
    header.bit_depth = static_cast<std::uint8_t>(bitDepth_);
    rowBytes_ = rowBytes;
    // Rows already in the file's form go to the encoder as they come; the
    // others are converted here first.
    const bool asTheyCome = (form == PngForm::rgba) || (form == PngForm::rgb && channels == 3);
    if (!asTheyCome) row_.resize(rowBytes);
    if (const int error = spng_set_ihdr(context, &header)) return spngFailure(error, name_);

    if (form == PngForm::palette) {
        spng_plte plte{};
        spng_trns trns{};
        plte.n_entries = static_cast<std::uint32_t>(palette->size());
        for (std::size_t i = 0; i < palette->colours().size(); ++i) {
            const std::uint32_t colour = palette->colours()[i];
            const auto byte = [colour](int n) { return static_cast<std::uint8_t>(colour >> (8 * n)); };
            plte.entries[i] = {byte(0), byte(1), byte(2), 0};
            trns.type3_alpha[i] = byte(3);
            if (byte(3) != 0xff) trns.n_type3_entries = static_cast<std::uint32_t>(i + 1);
        }
        if (const int error = spng_set_plte(context, &plte)) return spngFailure(error, name_);
        if (trns.n_type3_entries > 0) {
            if (const int error = spng_set_trns(context, &trns)) return spngFailure(error, name_);
        }
    }
    if (dpi != 0) {
        spng_phys phys{pixelsPerMetre(dpi), pixelsPerMetre(dpi), 1};  // unit 1: the metre
        if (const int error = spng_set_phys(context, &phys)) return spngFailure(error, name_);
    }
    const bool indexed = form == PngForm::palette;
    spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, indexed ? paletteLevel : colourLevel);
    spng_set_option(context, SPNG_IMG_COMPRESSION_STRATEGY, indexed ? paletteStrategy : colourStrategy);
    spng_set_option(context, SPNG_FILTER_CHOICE, indexed ? paletteFilters : colourFilters);
    if (const int error = spng_encode_image(context, nullptr, 0, SPNG_FMT_PNG,
                                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)) {
        fail(error);
        return failure_;
    }
    return std::nullopt;
}

PngWriter::Row PngWriter::writeRow(const std::uint8_t* pixels) {
    const std::uint8_t* row = pixels;
    switch (form_) {
    case PngForm::palette:
        if (!palette_->map(pixels, width_, channels_, indices_.data())) return Row::notInPalette;
        if (bitDepth_ == 8) {
            row = indices_.data();
        } else {
            pack(indices_.data(), width_, bitDepth_, row_.data());
            row = row_.data();
        }
        break;
    case PngForm::rgb:
        if (channels_ == 4) {
            for (int x = 0; x < width_; ++x) std::memcpy(&row_[std::size_t(x) * 3], pixels + std::size_t(x) * 4, 3);
            row = row_.data();
        }
        break;
    case PngForm::rgba:
        break;
    }
    const int error = spng_encode_row(context_.get(), row, rowBytes_);
    // The last row answers SPNG_EOI, once the file is complete.
    if (error != 0 && error != SPNG_EOI) return fail(error);
    return Row::written;
}

PngWriter::Row PngWriter::fail(int error) {
    failure_ = output_.writeFailure();
    if (!failure_) failure_ = spngFailure(error, name_);
    return Row::failed;
}

}  // namespace pagiro
