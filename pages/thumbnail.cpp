/*
 * Makes, keeps and reads back page thumbnails. scalePageImage decodes a whole page PNG as RGBA
 * into an opaque cairo surface, flattens its transparency over white in place, shrinks it with
 * cairo into a second surface and copies that out as packed RGB. writeThumbnail encodes such RGB
 * as a three-channel PNG through an OwnedTmpFile, committed only after every row is written.
 * readThumbnail decodes one back as RGB after refusing anything wider than asked.
 */
#include "pages/thumbnail.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "base/file_system.h"
#include "pages/cairo_handles.h"
#include "pages/owned_tmp_file.h"
#include "pages/png_reader.h"
#include "pages/png_writer.h"

namespace pagiro {
namespace {

// An opaque surface of cairo's own, or nothing when cairo could not make one.
CairoSurface opaqueSurface(int width, int height) {
    // RGB24 ignores the top byte of each pixel; cairo hands back a surface in an error state
    // rather than null when it cannot make one, so the status is what tells.
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

// RGBA bytes, decoded in place into cairo's pixels (0xffRRGGBB in the
// machine's order), anything transparent over white.
void rgbaToCairo(unsigned char* row, int width) {
    // Each pixel is read whole before it is overwritten, so the same four bytes serve as RGBA
    // input and cairo output.
    for (int x = 0; x < width; ++x) {
        unsigned char* const pixel = row + std::size_t(x) * 4;
        const unsigned alpha = pixel[3];
        // Blends by alpha with a rounded division: colour 0 at alpha 128 gives (0 + 255 * 127 +
        // 127) / 255 = 127, alpha 255 keeps the colour exactly, alpha 0 gives 255.
        const auto overWhite = [alpha](unsigned colour) { return (colour * alpha + 255 * (255 - alpha) + 127) / 255; };
        const std::uint32_t value =
            0xff000000u | overWhite(pixel[0]) << 16 | overWhite(pixel[1]) << 8 | overWhite(pixel[2]);
        // Stored in the machine's own byte order, which is the order cairo's image surfaces
        // expect.
        std::memcpy(pixel, &value, 4);
    }
}

}  // namespace

std::optional<Failure> scalePageImage(const std::filesystem::path& pageImage, int width, Thumbnail& thumbnail) {
    PngReader reader;
    if (auto failure = reader.open(pageImage)) return failure;
    const int sourceWidth = reader.width();
    const int sourceHeight = reader.height();
    // Multiplied in 64 bits so a huge header cannot overflow int; 8192 by 8192 is exactly 64 << 20
    // and still passes.
    if (std::int64_t{sourceWidth} * sourceHeight > largestThumbnailSource) {
        return Failure{Cause::tooLarge, utf8FromPath(pageImage)};
    }
    const CairoSurface source = opaqueSurface(sourceWidth, sourceHeight);
    if (!source) return Failure{Cause::diskError, utf8FromPath(pageImage) + ": out of memory"};
    // Cairo requires a flush before its pixel memory is touched directly and mark_dirty
    // afterwards.
    cairo_surface_flush(source.get());
    unsigned char* const pixels = cairo_image_surface_get_data(source.get());
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(source.get()));
    // Decoded as four channels straight into the surface, row by row at cairo's stride.
    if (auto failure = reader.read(pixels, stride, 4)) return failure;
    for (int y = 0; y < sourceHeight; ++y) rgbaToCairo(pixels + std::size_t(y) * stride, sourceWidth);
    cairo_surface_mark_dirty(source.get());

    // Never wider than the source and never below 1. A 2480 by 3508 page at width 160 gets height
    // round(3508 * 160 / 2480) = round(226.3) = 226; a 10000 by 1 strip would round to 0 and is
    // kept at 1.
    const int scaledWidth = std::clamp(width, 1, sourceWidth);
    const int scaledHeight = std::max(
        1, static_cast<int>(std::lround(double(sourceHeight) * scaledWidth / sourceWidth)));
    const CairoSurface scaled = opaqueSurface(scaledWidth, scaledHeight);
    if (!scaled) return Failure{Cause::diskError, utf8FromPath(pageImage) + ": out of memory"};
    {
        const CairoContext cairo(cairo_create(scaled.get()));
        // Each axis scales separately, so the rounded height still maps the whole source onto the
        // whole target.
        cairo_scale(cairo.get(), double(scaledWidth) / sourceWidth, double(scaledHeight) / sourceHeight);
        cairo_set_source_surface(cairo.get(), source.get(), 0, 0);
        // GOOD averages every source pixel when it shrinks (a box filter),
        // so a page's fine print turns grey rather than into moiré; PAD keeps
        // the edges from fading into the transparent outside.
        cairo_pattern_set_filter(cairo_get_source(cairo.get()), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(cairo.get()), CAIRO_EXTEND_PAD);
        // SOURCE replaces the new surface's contents instead of blending over them.
        cairo_set_operator(cairo.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cairo.get());
        // Drawing errors show only in the context's status, checked before its pixels are used.
        if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
            return Failure{Cause::diskError,
                           utf8FromPath(pageImage) + ": " + cairo_status_to_string(cairo_status(cairo.get()))};
        }
    }
    // Flushed so pending drawing is in memory before the bytes are read.
    cairo_surface_flush(scaled.get());
    const unsigned char* const scaledPixels = cairo_image_surface_get_data(scaled.get());
    const auto scaledStride = static_cast<std::size_t>(cairo_image_surface_get_stride(scaled.get()));
    thumbnail.width = scaledWidth;
    thumbnail.height = scaledHeight;
    thumbnail.rgb.resize(std::size_t(scaledWidth) * std::size_t(scaledHeight) * 3);
    std::uint8_t* out = thumbnail.rgb.data();
    for (int y = 0; y < scaledHeight; ++y) {
        const unsigned char* const row = scaledPixels + std::size_t(y) * scaledStride;
        for (int x = 0; x < scaledWidth; ++x) {
            // Read back in the machine's order; red sits in bits 16 to 23, green in 8 to 15, blue
            // in 0 to 7, and the top byte is dropped.
            std::uint32_t value = 0;
            std::memcpy(&value, row + std::size_t(x) * 4, 4);
            *out++ = static_cast<std::uint8_t>(value >> 16);
            *out++ = static_cast<std::uint8_t>(value >> 8);
            *out++ = static_cast<std::uint8_t>(value);
        }
    }
    return std::nullopt;
}

std::optional<Failure> writeThumbnail(const Thumbnail& thumbnail, const std::filesystem::path& target,
                                      std::stop_token stop) {
    OwnedTmpFile output(target, std::move(stop));
    if (auto failure = output.open()) return failure;
    PngWriter writer(output, utf8FromPath(target));
    // Three channels of eight bits, matching the thumbnail's packed RGB rows.
    if (auto failure = writer.begin(thumbnail.width, thumbnail.height, 3, PngForm::rgb)) return failure;
    const std::size_t rowBytes = std::size_t(thumbnail.width) * 3;
    for (int y = 0; y < thumbnail.height; ++y) {
        // Any row not written ends the write there, returning the writer's failure and leaving the
        // output uncommitted.
        if (writer.writeRow(thumbnail.rgb.data() + std::size_t(y) * rowBytes) != PngWriter::Row::written) {
            return writer.failure();
        }
    }
    return output.commit();
}

std::optional<Failure> readThumbnail(const std::filesystem::path& file, int width, Thumbnail& thumbnail) {
    PngReader reader;
    if (auto failure = reader.open(file)) return failure;
    if (reader.width() > width) {
        return Failure{Cause::badContent, utf8FromPath(file) + ": " + std::to_string(reader.width()) + " pixels wide"};
    }
    // Decoded into a local so the caller's thumbnail is left as it was when the read fails.
    Thumbnail read;
    read.width = reader.width();
    read.height = reader.height();
    read.rgb.resize(std::size_t(read.width) * std::size_t(read.height) * 3);
    // Rows are packed with no padding, so the stride is exactly width * 3.
    if (auto failure = reader.read(read.rgb.data(), std::size_t(read.width) * 3, 3)) return failure;
    thumbnail = std::move(read);
    return std::nullopt;
}

}  // namespace pagiro
