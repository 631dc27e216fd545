#pragma once
// The pixels of the page being stitched. Tiles are decoded one at a time, so
// the page's size is only known after the last one; the canvas starts at a
// guess (the first tile's size times the grid), grows when a tile reaches
// past it, and hands out the part that was really covered. The guess only
// reserves room: where a tile goes is always decided by the tiles' real sizes.

#include <cstdint>
#include <optional>
#include <string>

#include "base/failure.h"
#include "pages/cairo_owners.h"

namespace pagiro {

class PageCanvas {
public:
    // Makes room for width x height pixels from the top left corner, keeping
    // what was painted. Asking for at least preferred when it first allocates.
    // detail names the file that asked, for the failure of a size cairo refuses.
    std::optional<Failure> reserve(int width, int height, std::int64_t preferredWidth, std::int64_t preferredHeight,
                                   const std::string& detail);
    // Copies the image's pixels unchanged (alpha included) with their top left
    // corner at x, y; reserve() first.
    std::optional<Failure> place(cairo_surface_t* image, int x, int y, int width, int height,
                                 const std::string& detail);
    // An image surface over the canvas's own pixels, width x height from the
    // top left corner (check its status); valid while the canvas lives and is
    // not grown. After at least one reserve(). gapless says that the placed
    // images cover all of it: then, if every one of them was opaque, so is
    // the surface (RGB24), and cairo writes it without looking for alpha.
    SurfaceOwner covered(int width, int height, bool gapless) const;

private:
    SurfaceOwner surface_;
    ContextOwner context_;
    int width_ = 0;
    int height_ = 0;
    bool allOpaque_ = true;
};

}  // namespace pagiro
