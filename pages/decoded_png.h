#pragma once
// One PNG file decoded by cairo into an image surface.

#include <filesystem>
#include <optional>

#include "base/failure.h"
#include "pages/cairo_owners.h"

namespace pagiro {

struct DecodedPng {
    SurfaceOwner surface;  // null when failure is set
    std::optional<Failure> failure;
    int width = 0;
    int height = 0;
};

// A missing or unreadable file is diskError, one cairo cannot decode
// badContent; either way the detail is the file's name.
DecodedPng decodePng(const std::filesystem::path& file);

}  // namespace pagiro
