#pragma once
// A sample site's page on disk as the program has it before stitching: its
// 42 tiles, each the bytes the site serves, named "<row>-<column>.png".

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/page_grid.h"
#include "pages/page_image.h"
#include "tools/sample-site/edition.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro::bench {

inline std::string tileName(int row, int column) { return std::to_string(row) + "-" + std::to_string(column) + ".png"; }
// The local name of tile 1..42, row by row.
inline std::string tileName(int tile) { return tileName((tile - 1) / tileColumns, (tile - 1) % tileColumns); }

inline TileGrid gridIn(const std::filesystem::path& folder) {
    TileGrid grid;
    for (int tile = 1; tile <= tilesPerPage; ++tile) grid.tiles.push_back(folder / tileName(tile));
    return grid;
}

inline void require(const std::optional<Failure>& failure, const char* what) {
    if (failure) throw std::runtime_error(std::string(what) + ": " + describe(*failure));
}

inline void writeBytes(const std::filesystem::path& file, const void* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Writes a page's 42 tiles as the site serves them into folder; their bytes.
inline std::size_t writeSiteTiles(const site::SampleSite& site, const site::SiteSection& section, int page,
                                  const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::size_t bytes = 0;
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        const std::vector<std::uint8_t> png = site.tileBytes(site::pageCode(section, page), tile);
        if (png.empty()) throw std::runtime_error("the sample site has no tile " + std::to_string(tile));
        writeBytes(folder / tileName(tile), png.data(), png.size());
        bytes += png.size();
    }
    return bytes;
}

}  // namespace pagiro::bench
