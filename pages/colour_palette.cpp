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
    // Neighbours often share a colour: the last one found needs no probe.
    std::uint32_t last = 0;
    bool haveLast = false;
    for (std::size_t x = 0; x < count; ++x) {
        const std::uint32_t colour = pixelAt(rgba, x);
        if (haveLast && colour == last) continue;
        const int found = find(colour);
        if (found < 0) {
            if (size() == capacity) return false;
            const auto slot = static_cast<unsigned>(-found - 1);
            keys_[slot] = colour;
            slots_[slot] = static_cast<std::uint16_t>(colours_.size());
            colours_.push_back(colour);
        }
        last = colour;
        haveLast = true;
    }
    return true;
}

bool ColourPalette::map(const std::uint8_t* rgba, int count, std::uint8_t* indices) const {
    std::uint32_t last = 0;
    int lastIndex = -1;
    for (int x = 0; x < count; ++x) {
        const std::uint32_t colour = pixelAt(rgba, std::size_t(x));
        if (lastIndex < 0 || colour != last) {
            lastIndex = find(colour);
            if (lastIndex < 0) return false;
            last = colour;
        }
        indices[x] = static_cast<std::uint8_t>(lastIndex);
    }
    return true;
}

}  // namespace pagiro
