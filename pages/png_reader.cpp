/*
 * Wraps a libspng context over a file or a buffer in memory. open sets the source, and readHeader
 * reads the IHDR and looks for a tRNS. After that, read or readRows decodes the image
 * progressively, one row for each libspng call. read puts rows at any stride and lets interlaced
 * passes land in place, while readRows hands each row to a sink.
 */
#include "pages/png_reader.h"

#include <utility>

#include "base/file_system.h"

namespace pagiro {

std::optional<Failure> PngReader::open(const std::filesystem::path& file) {
    name_ = utf8FromPath(file);
    if (auto failure = openReadOnly(file, name_, file_)) return failure;
    context_.reset(spng_ctx_new(0));
    if (!context_) return Failure{Cause::diskError, name_ + ": out of memory"};
    if (const int error = spng_set_png_file(context_.get(), file_.get())) return spngFailure(error, name_);
    return readHeader();
}

std::optional<Failure> PngReader::open(std::span<const std::uint8_t> png, std::string name) {
    name_ = std::move(name);
    context_.reset(spng_ctx_new(0));
    if (!context_) return Failure{Cause::diskError, name_ + ": out of memory"};
    if (const int error = spng_set_png_buffer(context_.get(), png.data(), png.size())) {
        return spngFailure(error, name_);
    }
    return readHeader();
}

std::optional<Failure> PngReader::readHeader() {
    // Sides beyond largestSide make the header read below fail.
    spng_set_image_limits(context_.get(), largestSide, largestSide);
    if (const int error = spng_get_ihdr(context_.get(), &header_)) return spngFailure(error, name_);
    spng_trns transparency{};
    const int trnsError = spng_get_trns(context_.get(), &transparency);
    // SPNG_ECHUNKAVAIL means there is no tRNS, which is the only case that, with no alpha channel,
    // leaves the image opaque; any other error is reported.
    if (trnsError != 0 && trnsError != SPNG_ECHUNKAVAIL) return spngFailure(trnsError, name_);
    const bool alphaChannel =
        header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || header_.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    opaque_ = !alphaChannel && trnsError == SPNG_ECHUNKAVAIL;
    return std::nullopt;
}

std::optional<Failure> PngReader::startDecoding(int channels) {
    const bool rgba = channels == 4;
    // RGBA turns the tRNS colour or palette alphas into the alpha channel, and RGB drops them.
    // Progressive mode leaves the rows to spng_decode_row, so nothing is decoded here.
    if (const int error = spng_decode_image(context_.get(), nullptr, 0, rgba ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8,
                                            (rgba ? SPNG_DECODE_TRNS : 0) | SPNG_DECODE_PROGRESSIVE)) {
        return spngFailure(error, name_);
    }
    return std::nullopt;
}

std::optional<Failure> PngReader::read(std::uint8_t* destination, std::size_t stride, int channels) {
    if (auto failure = startDecoding(channels)) return failure;
    spng_ctx* const context = context_.get();
    // stride may exceed rowBytes: a 256-pixel RGBA tile inside a 1024-pixel page has rowBytes 1024
    // and stride 4096.
    const std::size_t rowBytes = std::size_t{header_.width} * std::size_t(channels);
    // An interlaced image comes in seven passes, each filling some pixels of
    // some rows: every pass writes into the row it names.
    while (true) {
        spng_row_info row{};
        int error = spng_get_row_info(context, &row);
        if (error == SPNG_EOI) return std::nullopt;
        if (error != 0) return spngFailure(error, name_);
        error = spng_decode_row(context, destination + row.row_num * stride, rowBytes);
        if (error == SPNG_EOI) return std::nullopt;
        if (error != 0) return spngFailure(error, name_);
    }
}

std::optional<Failure> PngReader::readRows(
    int channels, const std::function<std::optional<Failure>(const std::uint8_t* row)>& sink) {
    const std::size_t rowBytes = std::size_t{header_.width} * std::size_t(channels);
    // An interlaced image has no row complete before its last pass.
    const bool whole = header_.interlace_method != SPNG_INTERLACE_NONE;
    // Width 1000 at 3 channels gives 3000-byte rows, so an interlaced image 500 rows high holds
    // 1,500,000 bytes; otherwise one row is reused for every y.
    std::vector<std::uint8_t> pixels(rowBytes * (whole ? std::size_t{header_.height} : 1));
    if (whole) {
        if (auto failure = read(pixels.data(), rowBytes, channels)) return failure;
        for (std::size_t y = 0; y < header_.height; ++y) {
            if (auto failure = sink(pixels.data() + y * rowBytes)) return failure;
        }
        return std::nullopt;
    }
    if (auto failure = startDecoding(channels)) return failure;
    for (std::uint32_t y = 0; y < header_.height; ++y) {
        const int error = spng_decode_row(context_.get(), pixels.data(), rowBytes);
        // Only the last row may answer SPNG_EOI; an earlier one is returned as a failure.
        if (error != 0 && !(error == SPNG_EOI && y + 1 == header_.height)) return spngFailure(error, name_);
        if (auto failure = sink(pixels.data())) return failure;
    }
    return std::nullopt;
}

}  // namespace pagiro
