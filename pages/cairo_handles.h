#pragma once
// Owners for cairo's objects: the sample site paints tiles with them, the
// thumbnails are scaled with them.

#include <cairo.h>

#include <memory>

namespace pagiro {

struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

struct CairoPatternRelease {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};

using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoPatternRelease>;
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextRelease>;

}  // namespace pagiro
