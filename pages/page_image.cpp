#include "pages/page_image.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/file_system.h"
#include "pages/colour_palette.h"
#include "pages/owned_tmp_file.h"
#include "pages/page_layout.h"
#include "pages/png_reader.h"
#include "pages/png_writer.h"
#include "pages/tile_row_decoder.h"

namespace pagiro {
namespace {

// A site may serve tiles of any size. What a page may have: far more than a
// newspaper's printed page at screen size (about 2 to 12 million pixels),
// and its two bands of tiles held at once stay under 260 MB.
constexpr std::int64_t largestPagePixels = 100'000'000;
constexpr std::int64_t largestBandPixels = 32'000'000;

bool gridIsWhole(const TileGrid& grid) {
    return grid.rows > 0 && grid.columns > 0 &&
           grid.tiles.size() == static_cast<std::size_t>(grid.rows) * static_cast<std::size_t>(grid.columns);
}

enum class Colours {
    fewIfTheyFit,  // a palette when the first row of tiles has at most 256 colours
    known,         // the palette given holds every colour of the page
    asTheyAre,     // true colour, with alpha where the page has any
};

struct Stitched {
    std::optional<Failure> failure;
    // A row of tiles below the first brought a colour its palette lacked.
    // The rows from there on were only read for their colours: the palette
    // holds them all unless there were more than it can.
    bool outgrewPalette = false;
    bool paletteHoldsAll = false;
    std::optional<std::size_t> badTile;  // the tile that could not be read
};

// One try at the page, a row of tiles at a time: each row is decoded into a
// band as wide as the page (the next one while this one is encoded), then its
// pixel rows go to the encoder. Held at once: two bands and the decoders' and
// encoder's own state, never the page.
Stitched stitch(const TileGrid& grid, const std::filesystem::path& out, const std::stop_token& stop,
                Colours colours, ColourPalette& palette) {
    const std::string outName = utf8FromPath(out);
    // Claimed before any tile is read: a page that is there already, or that
    // another writer is making, costs no decoding.
    OwnedTmpFile output(out, stop);
    if (auto failure = output.open()) return {std::move(failure), false, false, {}};

    // Every tile's header first: the page's size and whether it is opaque
    // must be written before its first pixel.
    std::vector<PngReader> tiles(grid.tiles.size());
    std::vector<TileSize> sizes;
    bool opaque = true;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (stop.stop_requested()) return {Failure{Cause::cancelled, {}}, false, false, {}};
        if (auto failure = tiles[i].open(grid.tiles[i])) return {std::move(failure), false, false, i};
        sizes.push_back({tiles[i].width(), tiles[i].height()});
        opaque = opaque && tiles[i].opaque();
    }
    const PageLayout layout = layOutPage(grid.rows, grid.columns, sizes);
    const std::int64_t bandPixels = std::int64_t{layout.width} * *std::ranges::max_element(layout.rowHeights);
    if (layout.width > largestSide || layout.height > largestSide ||
        std::int64_t{layout.width} * layout.height > largestPagePixels || bandPixels > largestBandPixels) {
        return {Failure{Cause::tooLarge, outName + "：" + std::to_string(layout.width) + " x " +
                                             std::to_string(layout.height) + " 像素"},
                false, false, {}};
    }
    opaque = opaque && layout.gapless;
    // An opaque page is read as RGB: a quarter less to convert, to copy and
    // to look up, and its rows go to the encoder as they are.
    const int channels = opaque ? 3 : 4;

    const std::size_t width = std::size_t(layout.width);
    TileRowDecoder decoder(std::move(tiles), layout, channels, stop);
    PngWriter writer(output, outName);
    bool onlyLearning = false;
    for (int row = 0; row < grid.rows; ++row) {
        const std::size_t rowHeight = std::size_t(layout.rowHeights[std::size_t(row)]);
        const TileRowDecoder::Band band = decoder.next();
        if (band.failure) return {band.failure, false, false, band.tile};
        const std::uint8_t* const pixels = band.pixels;
        const std::size_t stride = decoder.stride();
        const std::size_t bandPixels = width * rowHeight;
        if (row == 0) {
            PngForm form = opaque ? PngForm::rgb : PngForm::rgba;
            if (colours == Colours::known ||
                (colours == Colours::fewIfTheyFit && palette.learn(pixels, bandPixels, channels))) {
                form = PngForm::palette;
            }
            if (auto failure = writer.begin(layout.width, layout.height, channels, form, &palette,
                                            pageDpi(grid.dotsPerInch))) {
                return {std::move(failure), false, false, {}};
            }
        }
        for (std::size_t y = 0; y < rowHeight && !onlyLearning; ++y) {
            switch (writer.writeRow(pixels + y * stride)) {
            case PngWriter::Row::written:
                break;
            case PngWriter::Row::notInPalette:
                onlyLearning = true;
                break;
            case PngWriter::Row::failed:
                return {writer.failure(), false, false, {}};
            }
        }
        if (onlyLearning && !palette.learn(pixels, bandPixels, channels)) return {std::nullopt, true, false, {}};
    }
    if (onlyLearning) return {std::nullopt, true, true, {}};
    if (stop.stop_requested()) return {Failure{Cause::cancelled, {}}, false, false, {}};
    return {output.commit(), false, false, {}};
}

}  // namespace

PageOutcome stitchPage(const TileGrid& grid, const std::filesystem::path& out, std::stop_token stop) {
    if (!gridIsWhole(grid)) {
        return {Failure{Cause::badContent, utf8FromPath(out) + ": " + std::to_string(grid.tiles.size()) +
                                              " tiles for " + std::to_string(grid.rows) + " x " +
                                              std::to_string(grid.columns)},
                {}};
    }
    ColourPalette palette;
    Stitched stitched = stitch(grid, out, stop, Colours::fewIfTheyFit, palette);
    // A page whose first row of tiles shows fewer colours than a later one
    // (a headline in a colour of its own): the rows written are of no use, but
    // every colour of the page is known now, so the second try writes it once.
    if (stitched.outgrewPalette && stitched.paletteHoldsAll) {
        stitched = stitch(grid, out, stop, Colours::known, palette);
    }
    // More colours than a palette holds, or tiles that changed between the
    // tries: true colour, which nothing can outgrow.
    if (stitched.outgrewPalette) stitched = stitch(grid, out, stop, Colours::asTheyAre, palette);
    return {stitched.failure, stitched.badTile};
}

std::optional<Failure> assemblePage(const TileGrid& grid, const std::filesystem::path& out, std::stop_token stop) {
    return stitchPage(grid, out, std::move(stop)).failure;
}

}  // namespace pagiro
