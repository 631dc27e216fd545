#pragma once
// Owners for cairo's reference-counted objects: one unique_ptr each, released
// with cairo's own destroy function.

#include <cairo.h>

#include <memory>

namespace pagiro {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

using SurfaceOwner = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using ContextOwner = std::unique_ptr<cairo_t, ContextRelease>;

}  // namespace pagiro
