#include "pages/page_canvas.h"

#include <algorithm>
#include <utility>

#include "pages/cairo_output.h"

namespace pagiro {
namespace {

// cairo's limit for either side of an image surface.
constexpr int largestSide = 32767;

void copyPixels(cairo_t* context, cairo_surface_t* image, int x, int y, int width, int height) {
    // SOURCE replaces instead of blending; painting the whole context with it
    // would also clear everything outside the image, so only its rectangle is filled.
    cairo_set_source_surface(context, image, x, y);
    cairo_rectangle(context, x, y, width, height);
    cairo_fill(context);
}

}  // namespace

std::optional<Failure> PageCanvas::reserve(int width, int height, std::int64_t preferredWidth,
                                           std::int64_t preferredHeight,
                                           const std::string& detail) {
    if (surface_ && width <= width_ && height <= height_) return std::nullopt;
    int newWidth = std::max(width, width_);
    int newHeight = std::max(height, height_);
    if (!surface_) {
        newWidth = std::max(newWidth, static_cast<int>(std::min<std::int64_t>(preferredWidth, largestSide)));
        newHeight = std::max(newHeight, static_cast<int>(std::min<std::int64_t>(preferredHeight, largestSide)));
    }
    SurfaceOwner surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, newWidth, newHeight)};
    if (auto failure = cairoFailure(cairo_surface_status(surface.get()), detail)) return failure;
    ContextOwner context{cairo_create(surface.get())};
    if (auto failure = cairoFailure(cairo_status(context.get()), detail)) return failure;
    cairo_set_operator(context.get(), CAIRO_OPERATOR_SOURCE);
    if (surface_) {
        copyPixels(context.get(), surface_.get(), 0, 0, width_, height_);
        if (auto failure = cairoFailure(cairo_status(context.get()), detail)) return failure;
    }
    context_ = std::move(context);
    surface_ = std::move(surface);
    width_ = newWidth;
    height_ = newHeight;
    return std::nullopt;
}

std::optional<Failure> PageCanvas::place(cairo_surface_t* image, int x, int y, int width, int height,
                                         const std::string& detail) {
    // cairo decodes a PNG without alpha (and without a transparent colour) to RGB24.
    allOpaque_ = allOpaque_ && cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24;
    copyPixels(context_.get(), image, x, y, width, height);
    return cairoFailure(cairo_status(context_.get()), detail);
}

SurfaceOwner PageCanvas::covered(int width, int height, bool gapless) const {
    cairo_surface_flush(surface_.get());
    // The canvas is ARGB32 with every placed pixel's alpha at 0xff when all
    // were opaque; RGB24 has the same layout with that byte unused, so the
    // same pixels are read as opaque without a copy.
    const cairo_format_t format = gapless && allOpaque_ ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    return SurfaceOwner{cairo_image_surface_create_for_data(cairo_image_surface_get_data(surface_.get()), format,
                                                            width, height,
                                                            cairo_image_surface_get_stride(surface_.get()))};
}

}  // namespace pagiro
