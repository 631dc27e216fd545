/*
 * Decodes a page's tiles row by row into two alternating bands shared by a background thread and
 * the caller of next(). All counters live under one mutex: a tile is claimed under the lock,
 * decoded with it released, then counted, and changed_ wakes whoever waits. Row n uses band n % 2,
 * so a tile is claimable only while its row is less than two ahead of the rows released.
 */
#include "pages/tile_row_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pages/caught_failure.h"

namespace pagiro {

TileRowDecoder::TileRowDecoder(std::vector<PngReader> tiles, const PageLayout& layout, int channels,
                               std::stop_token stop)
    : tiles_(std::move(tiles)),
      layout_(layout),
      channels_(channels),
      stride_(std::size_t(layout.width) * std::size_t(channels)),
      columns_(tiles_.size() / std::max<std::size_t>(layout.rowHeights.size(), 1)),
      stop_(std::move(stop)),
      decodedInRow_(layout.rowHeights.size(), 0) {
    // Assumes layout has at least one row; each band holds the tallest row so any row fits in
    // either.
    const std::size_t tallest = std::size_t(*std::ranges::max_element(layout.rowHeights));
    for (auto& band : bands_) band.resize(stride_ * tallest);
    // Started last, once both bands are sized and every counter set.
    thread_ = std::jthread([this](std::stop_token own) { decodeAhead(own); });
}

TileRowDecoder::Band TileRowDecoder::next() {
    std::unique_lock lock(mutex_);
    // The band handed out last is free for the row after next.
    if (taken_ > released_) {
        released_ = taken_;
        changed_.notify_all();
    }
    const std::size_t row = taken_;
    while (true) {
        if (failure_) return {nullptr, failure_, failedTile_};
        if (decodedInRow_[row] == columns_) {
            ++taken_;
            return {bands_[row % 2].data(), std::nullopt, std::nullopt};
        }
        if (stop_.stop_requested()) return {nullptr, Failure{Cause::cancelled, {}}, std::nullopt};
        // Rather than wait, the caller decodes a claimable tile itself; it passes an empty token,
        // so only stop_ cancels it.
        if (decodeNextTile(lock, {})) continue;
        changed_.wait(lock, stop_, [&] { return failure_ || decodedInRow_[row] == columns_ || claimable(); });
    }
}

bool TileRowDecoder::claimable() const {
    // Row n goes into the band row n - 2 had: the caller must be done with it.
    return !failure_ && claimed_ < tiles_.size() && claimed_ / columns_ < released_ + 2;
}

bool TileRowDecoder::decodeNextTile(std::unique_lock<std::mutex>& lock, const std::stop_token& own) {
    if (!claimable()) return false;
    const std::size_t tile = claimed_++;
    const std::size_t row = tile / columns_;
    std::uint8_t* const band = bands_[row % 2].data();
    // Where no tile reaches, the page is transparent. Cleared before any
    // tile of the row is claimed by anyone else.
    if (tile % columns_ == 0 && !layout_.gapless) std::memset(band, 0, stride_ * std::size_t(layout_.rowHeights[row]));
    lock.unlock();
    std::optional<Failure> failure = failureOrThrown([&] { return decodeTile(tile, band, own); });
    lock.lock();
    if (failure) {
        // Only the first failure is kept, and a cancellation names no tile.
        if (!failure_ && failure->cause != Cause::cancelled) failedTile_ = tile;
        if (!failure_) failure_ = std::move(failure);
    } else {
        ++decodedInRow_[row];
    }
    changed_.notify_all();
    return true;
}

std::optional<Failure> TileRowDecoder::decodeTile(std::size_t tile, std::uint8_t* band, const std::stop_token& own) {
    if (stop_.stop_requested() || own.stop_requested()) return Failure{Cause::cancelled, {}};
    const std::size_t left = std::size_t(layout_.tileLefts[tile]);
    auto failure = tiles_[tile].read(band + left * std::size_t(channels_), stride_, channels_);
    // Replacing the reader releases that tile's file and decoder as soon as it is read.
    tiles_[tile] = PngReader{};  // its file and decoder go now
    return failure;
}

void TileRowDecoder::decodeAhead(const std::stop_token& own) {
    std::unique_lock lock(mutex_);
    while (!own.stop_requested()) {
        if (decodeNextTile(lock, own)) continue;
        // The thread ends once every tile is claimed or any failure is recorded.
        if (failure_ || claimed_ == tiles_.size()) return;
        changed_.wait(lock, own, [this] { return claimable() || failure_; });
    }
}

}  // namespace pagiro
