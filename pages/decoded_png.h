#pragma once
// One PNG, from a file or from bytes in memory, decoded whole into 8-bit RGBA.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/failure.h"

namespace pagiro {

struct DecodedPng {
    std::optional<Failure> failure;  // when set, nothing else is
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // row by row, 4 bytes a pixel, not premultiplied
};

// A missing or unreadable file is diskError, bytes that are not a PNG
// badContent; either way the detail names the file (or name).
DecodedPng decodePng(const std::filesystem::path& file);
DecodedPng decodePng(std::span<const std::uint8_t> png, std::string name);

}  // namespace pagiro
