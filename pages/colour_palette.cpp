#include "pages/colour_palette.h"

#include <cstring>

namespace pagiro {
namespace {

std::uint32_t pixelAt(const std::uint8_t* rgba, std::size_t x) {
    std::uint32_t colour = 0;
    std::memcpy(&colour, rgba + x * 4, sizeof colour);
    return colour;
}

}  // namespace

int ColourPalette::find(std::uint32_t colour) const {
    for (unsigned slot = slotOf(colour);; slot = (slot + 1) % slotCount) {
        if (slots_[slot] == empty) return -static_cast<int>(slot) - 1;
        if (keys_[slot] == colour) return slots_[slot];
    }
}

bool ColourPalette::learn(const std::uint8_t* rgba, std::size_t count) {
    for (std::size_t x = 0; x < count; ++x) {
        const std::uint32_t colour = pixelAt(rgba, x);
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

bool ColourPalette::map(const std::uint8_t* rgba, int count, std::uint8_t* indices) const {
    for (int x = 0; x < count; ++x) {
        const std::uint32_t colour = pixelAt(rgba, std::size_t(x));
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
