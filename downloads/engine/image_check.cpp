/*
 * Judges a body as a PNG from its first and last bytes and its size, testing in a fixed order so
 * the first defect met is the one reported.
 */
#include "downloads/engine/image_check.h"

#include <algorithm>

namespace pagiro {
namespace {

constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};
constexpr std::string_view endChunk{"\0\0\0\0IEND\xae\x42\x60\x82", 12};
// The signature, IHDR and IEND: no PNG is shorter.
constexpr std::int64_t smallestPng = static_cast<std::int64_t>(pngHeadBytes + pngTailBytes);

// Reads up to four bytes, most significant first; fewer bytes give a smaller value, which then
// fails the checks that use it.
std::uint32_t bigEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    for (const char byte : bytes.substr(0, 4)) value = (value << 8) | static_cast<unsigned char>(byte);
    return value;
}

// The bit depths PNG allows for each colour type.
bool saneDepth(unsigned colourType, unsigned depth) {
    switch (colourType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

std::optional<std::string> headerDefect(std::string_view ihdr) {
    // length, "IHDR", width, height, depth, colour type, compression, filter, interlace
    if (bigEndian(ihdr) != 13 || ihdr.substr(4, 4) != "IHDR") return "no IHDR after the signature";
    const std::uint32_t width = bigEndian(ihdr.substr(8));
    const std::uint32_t height = bigEndian(ihdr.substr(12));
    // Zero, or anything above 2^31 - 1, is refused as a width or height.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) return "IHDR with a bad size";
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(ihdr[at])); };
    // Bytes 16 to 20: depth and colour type must fit together, compression and filter must be 0,
    // and interlace 0 or 1.
    if (!saneDepth(byteAt(17), byteAt(16)) || byteAt(18) != 0 || byteAt(19) != 0 || byteAt(20) > 1) {
        return "IHDR with bad fields";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> pngDefect(std::string_view head, std::string_view tail, std::int64_t size) {
    if (size <= 0) return "empty";
    if (!head.starts_with(signature)) return "no PNG signature";
    // Checked after the signature, so a short error page is reported as no PNG; the head length
    // check also keeps the IHDR reads below within the head's bytes.
    if (size < smallestPng || head.size() < pngHeadBytes || tail.size() < pngTailBytes) return "too short for a PNG";
    if (auto defect = headerDefect(head.substr(signature.size()))) return defect;
    if (tail.substr(tail.size() - pngTailBytes) != endChunk) return "no IEND at the end: cut off";
    return std::nullopt;
}

std::optional<std::string> pngDefect(std::string_view body) {
    const std::size_t tailBytes = std::min(body.size(), pngTailBytes);
    return pngDefect(body.substr(0, pngHeadBytes), body.substr(body.size() - tailBytes),
                     static_cast<std::int64_t>(body.size()));
}

}  // namespace pagiro
