#pragma once
// The colours of a page, up to the 256 a PNG palette holds, each with its
// index in the order it was first seen. A page of few colours (text, a
// scanned page's few inks) is written as indices into them: a third or less
// of the bytes to compress, and a smaller file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pagiro {

class ColourPalette {
public:
    static constexpr int capacity = 256;

    ColourPalette() { slots_.fill(empty); }

    // Pixels are RGB (channels 3, opaque) or RGBA (channels 4).
    // Adds the colours of count pixels; false once more than capacity would
    // be needed (the palette is then of no use).
    bool learn(const std::uint8_t* pixels, std::size_t count, int channels);
    // The index of each of count pixels into indices; false when one of them
    // is not in the palette.
    bool map(const std::uint8_t* pixels, int count, int channels, std::uint8_t* indices) const;

    // In index order, each as red | green << 8 | blue << 16 | alpha << 24.
    const std::vector<std::uint32_t>& colours() const { return colours_; }
    int size() const { return static_cast<int>(colours_.size()); }

private:
    // Open addressing; four times the capacity keeps the probes short.
    static constexpr int slotCount = 4 * capacity;
    static constexpr std::uint16_t empty = 0xffff;
    static unsigned slotOf(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> 22; }
    int find(std::uint32_t colour) const;

    std::array<std::uint32_t, slotCount> keys_{};
    std::array<std::uint16_t, slotCount> slots_{};
    std::vector<std::uint32_t> colours_;
};

}  // namespace pagiro
