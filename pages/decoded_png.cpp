#include "pages/decoded_png.h"

#include "base/file_system.h"
#include "pages/cairo_output.h"

namespace pagiro {

DecodedPng decodePng(const std::filesystem::path& file) {
    SurfaceOwner surface{cairo_image_surface_create_from_png(file.c_str())};
    if (auto failure = cairoFailure(cairo_surface_status(surface.get()), utf8FromPath(file))) {
        return {.surface = nullptr, .failure = std::move(failure)};
    }
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    return {.surface = std::move(surface), .failure = std::nullopt, .width = width, .height = height};
}

}  // namespace pagiro
