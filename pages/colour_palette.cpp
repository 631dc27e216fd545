#include "pages/colour_palette.h"


namespace pagiro {
namespace {

// An RGB pixel is opaque: the same word as its RGBA form with alpha 0xff.
std::uint32_t pixelAt(const std::uint8_t* pixels, std::size_t x, int channels) {
    const std::uint8_t* const pixel = pixels + x * std::size_t(channels);
    const std::uint32_t alpha = channels == 4 ? pixel[3] : 0xffu;
    return std::uint32_t{pixel[0]} | std::uint32_t{pixel[1]} << 8 | std::uint32_t{pixel[2]} << 16 | alpha << 24;
}

}  // namespace

int ColourPalette::find(std::uint32_t colour) const {
    for (unsigned slot = slotOf(colour);; slot = (slot + 1) % slotCount) {
        if (slots_[slot] == empty) return -static_cast<int>(slot) - 1;
        if (keys_[slot] == colour) return slots_[slot];
    }
}

bool ColourPalette::learn(const std::uint8_t* pixels, std::size_t count, int channels) {
    for (std::size_t x = 0; x < count; ++x) {
        const std::uint32_t colour = pixelAt(pixels, x, channels);
        const unsigned first = slotOf(colour);
        if (slots_[first] != empty && keys_[first] == colour) continue;
        const int found = find(colour);
        if (found >= 0) continue;
        if (size() == capacity) return false;
        const auto slot = static_cast<unsigned>(-found - 1);
        keys_[slot] = colour;
        slots_[slot] = static_cast<std::uint16_t>(colours_.size());
        colours_.push_back(colour);
    }
    return true;
}

bool ColourPalette::map(const std::uint8_t* pixels, int count, int channels, std::uint8_t* indices) const {
    for (int x = 0; x < count; ++x) {
        const std::uint32_t colour = pixelAt(pixels, std::size_t(x), channels);
        // Few colours in many slots: nearly always found at the first probe.
        // (Noise defeats a check against the previous pixel; its mispredicted
        // branch costs more than this probe.)
        const unsigned slot = slotOf(colour);
        int index = slots_[slot];
        if (index == empty || keys_[slot] != colour) {
            index = find(colour);
            if (index < 0) return false;
        }
        indices[x] = static_cast<std::uint8_t>(index);
    }
    return true;
}

}  // namespace pagiro
