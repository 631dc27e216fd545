#pragma once
// The rows of tiles of one page decoded ahead while the caller encodes the
// row before. Decoding takes about three fifths of a page's time and
// encoding the rest, so a thread of its own decodes the tiles one after
// the other, and the caller decodes the next ones too whenever it would
// otherwise wait: on two cores a page costs about half of the sum. Two bands
// as wide as the page are handed back and forth; nothing else of the page is
// held.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "pages/page_layout.h"
#include "pages/png_reader.h"

namespace pagiro {

class TileRowDecoder {
public:
    // tiles are opened (headers read), row by row as in layout, which must
    // outlive this; each row of them is decoded into a band of layout.width
    // pixels, channels bytes each, and each tile is closed once it is.
    // Decoding starts at once and gives up soon once stop is requested.
    TileRowDecoder(std::vector<PngReader> tiles, const PageLayout& layout, int channels, std::stop_token stop);
    TileRowDecoder(const TileRowDecoder&) = delete;
    TileRowDecoder& operator=(const TileRowDecoder&) = delete;

    struct Band {
        const std::uint8_t* pixels = nullptr;  // the row of tiles, stride() bytes a pixel row
        std::optional<Failure> failure;        // a tile that could not be read, or cancelled
        std::optional<std::size_t> tile;       // the tile that could not be read, row by row
    };
    // The next row of tiles, top to bottom; its pixels stay valid until the
    // next call. After a failure there is nothing more.
    Band next();
    std::size_t stride() const { return stride_; }

private:
    // Claims the next tile whose band is free and decodes it with the lock
    // let go; false when there is none to claim now.
    bool decodeNextTile(std::unique_lock<std::mutex>& lock, const std::stop_token& own);
    bool claimable() const;
    std::optional<Failure> decodeTile(std::size_t tile, std::uint8_t* band, const std::stop_token& own);
    void decodeAhead(const std::stop_token& own);

    std::vector<PngReader> tiles_;
    const PageLayout& layout_;
    const int channels_;
    const std::size_t stride_;
    const std::size_t columns_;
    const std::stop_token stop_;
    std::vector<std::uint8_t> bands_[2];

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::size_t claimed_ = 0;                  // tiles, row by row, taken to be decoded
    std::vector<std::size_t> decodedInRow_;    // tiles of each row decoded
    std::size_t taken_ = 0;                    // rows handed to the caller
    std::size_t released_ = 0;                 // rows the caller is done with: their bands are free
    std::optional<Failure> failure_;
    std::optional<std::size_t> failedTile_;
    // Last, so that destruction stops it at the tile it is on and joins it
    // before what it uses goes away.
    std::jthread thread_;
};

}  // namespace pagiro
