/*
 * Decodes a PNG from a file or from memory with a PngReader. Both overloads open the reader and
 * hand open's result to readWhole, which either returns that failure alone or sizes an RGBA buffer
 * and has the reader fill it.
 */
#include "pages/decoded_png.h"

#include <utility>

#include "pages/png_reader.h"

namespace pagiro {
namespace {

DecodedPng failed(Failure failure) {
    DecodedPng decoded;
    decoded.failure = std::move(failure);
    return decoded;
}

DecodedPng readWhole(PngReader& reader, std::optional<Failure> opened) {
    if (opened) return failed(std::move(*opened));
    DecodedPng decoded;
    decoded.width = reader.width();
    decoded.height = reader.height();
    // Four bytes a pixel, e.g. a width of 100 gives 400-byte rows, and a height of 50 gives 20000
    // bytes.
    const std::size_t stride = std::size_t(decoded.width) * 4;
    decoded.rgba.resize(stride * std::size_t(decoded.height));
    // On a read failure the partly filled buffer is dropped, so a failed result keeps zero sizes
    // and an empty rgba.
    if (auto failure = reader.read(decoded.rgba.data(), stride)) return failed(std::move(*failure));
    return decoded;
}

}  // namespace

DecodedPng decodePng(const std::filesystem::path& file) {
    PngReader reader;
    auto opened = reader.open(file);
    return readWhole(reader, std::move(opened));
}

DecodedPng decodePng(std::span<const std::uint8_t> png, std::string name) {
    PngReader reader;
    auto opened = reader.open(png, std::move(name));
    return readWhole(reader, std::move(opened));
}

}  // namespace pagiro
