#pragma once
// What an earlier run left in the save folder for the sections asked for,
// read before anything is fetched so that a resumed run can say so first.
// Only what a section folder's record vouches for counts (the same edition,
// a page whose tile address it knows), as the batch itself will judge it;
// nothing is written or moved.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "catalogue/section.h"

namespace pagiro {

struct FoundOnDisk {
    std::size_t files = 0;  // tiles, page images and PDFs there already
    // Tiles with a ".tmp" and its validator: the download goes on from the
    // bytes it holds, which this run does not receive again.
    std::map<std::filesystem::path, std::int64_t> partialTiles;

    bool any() const { return files > 0 || !partialTiles.empty(); }
};

FoundOnDisk scanSaveFolder(const std::filesystem::path& saveFolder, const Edition& edition,
                           const std::vector<Section>& sections, bool editionPdf);

}  // namespace pagiro
