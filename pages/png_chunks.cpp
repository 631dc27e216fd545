/*
 * Walks a PNG file chunk by chunk through ChunkFile, which turns short reads and failed seeks into
 * Failures that name the file. readPngChunks keeps the header fields, a 9-byte pHYs, the palette
 * and whether a tRNS came. For each IDAT it records only the offset and length, skips every other
 * chunk, and then checks the header against what a PDF image can state. readImageData later
 * reopens the file and follows those spans, so the compressed pixels are read and their CRCs
 * checked only when needed.
 */
#include "pages/png_chunks.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/file_system.h"
#include "pages/page_resolution.h"
#include "pages/read_only_file.h"

namespace pagiro {
namespace {

// The eight bytes every PNG file opens with; a file that starts otherwise is reported as not a
// PNG.
constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// The PNG book's bound on a chunk's length.
constexpr std::uint32_t longestChunk = 0x7fffffffu;

std::uint32_t bigEndian(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

class ChunkFile {
public:
    // The members are initialised in declaration order, so openReadOnly receives name_ and file_
    // already constructed; moving openFailure_ above them would hand it unconstructed objects.
    explicit ChunkFile(const std::filesystem::path& file)
        : name_(utf8FromPath(file)), openFailure_(openReadOnly(file, name_, file_)) {}

    const std::optional<Failure>& opened() const { return openFailure_; }

    // A short read counts as a disk failure when the stream's error flag is set; otherwise the
    // file ended inside a chunk, which is broken content.
    std::optional<Failure> read(void* out, std::size_t length) {
        if (std::fread(out, 1, length, file_.get()) == length) return std::nullopt;
        if (std::ferror(file_.get())) return withName(fileFailure(errno));
        return broken("ends early");
    }
    std::optional<Failure> seek(std::int64_t offset) {
        if (fseeko(file_.get(), offset, SEEK_SET) != 0) return withName(fileFailure(errno));
        return std::nullopt;
    }
    std::int64_t position() const { return ftello(file_.get()); }

    Failure broken(const std::string& what) const { return Failure{Cause::badContent, name_ + ": " + what}; }

private:
    Failure withName(Failure failure) const {
        failure.detail = name_ + ": " + failure.detail;
        return failure;
    }

    std::string name_;
    ReadOnlyFile file_;
    std::optional<Failure> openFailure_;
};

// Reads a chunk's data whole and checks its CRC.
std::optional<Failure> readChecked(ChunkFile& file, const unsigned char* type, std::uint32_t length,
                                   std::string& out) {
    // Appends rather than replaces, so readImageData can gather every IDAT into one string; the
    // 4-byte CRC follows the data directly.
    const std::size_t start = out.size();
    out.resize(start + length);
    unsigned char crc[4];
    if (auto failure = file.read(out.data() + start, length)) return failure;
    if (auto failure = file.read(crc, sizeof crc)) return failure;
    // The CRC covers the chunk type and then its data, not the length field.
    uLong expected = crc32(0, type, 4);
    expected = crc32(expected, reinterpret_cast<const Bytef*>(out.data() + start), length);
    if (expected != bigEndian(crc)) return file.broken("a chunk fails its CRC");
    return std::nullopt;
}

}  // namespace

bool PngChunks::embeddable() const {
    const bool alphaChannel = colourType == 4 || colourType == 6;
    return !interlaced && !alphaChannel;
}

bool PngChunks::alpha() const { return transparency || colourType == 4 || colourType == 6; }

std::optional<Failure> readPngChunks(const std::filesystem::path& path, PngChunks& chunks) {
    ChunkFile file(path);
    if (auto failure = file.opened()) return failure;
    unsigned char start[8];
    if (auto failure = file.read(start, sizeof start)) return failure;
    if (std::memcmp(start, signature, sizeof signature) != 0) return file.broken("not a PNG");
    bool haveHeader = false;
    while (true) {
        unsigned char head[8];
        if (auto failure = file.read(head, sizeof head)) return failure;
        const std::uint32_t length = bigEndian(head);
        const unsigned char* const type = head + 4;
        if (length > longestChunk) return file.broken("a chunk longer than PNG allows");
        const bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
        // Before the header is seen only IHDR passes, and after it no second IHDR may come; so an
        // IEND or any other chunk ahead of IHDR is rejected too.
        if (haveHeader == isHeader) return file.broken("IHDR is not the first chunk, or not the only one");
        if (std::memcmp(type, "IDAT", 4) == 0) {
            // After the 8-byte head the file stands at the data's first byte, so the seek passes
            // the data and its CRC: an 8192-byte IDAT whose data starts at 41 leaves the file at
            // 8237.
            chunks.imageData.push_back({file.position(), length});
            // Its data is read, and checked, when the PDF is written.
            if (auto failure = file.seek(file.position() + std::int64_t{length} + 4)) return failure;
            continue;
        }
        if (std::memcmp(type, "IEND", 4) == 0) break;
        std::string data;
        // A pHYs of another length is not one: passed over, never held.
        const bool resolution = std::memcmp(type, "pHYs", 4) == 0 && length == 9;
        const bool wanted =
            isHeader || resolution || std::memcmp(type, "PLTE", 4) == 0 || std::memcmp(type, "tRNS", 4) == 0;
        if (!wanted) {
            if (auto failure = file.seek(file.position() + std::int64_t{length} + 4)) return failure;
            continue;
        }
        if (auto failure = readChecked(file, type, length, data)) return failure;
        if (isHeader) {
            // The length is checked after the CRC, so a damaged chunk reports its CRC first; the
            // bytes used are width, height, depth, colour type and the interlace method.
            if (length != 13) return file.broken("IHDR of the wrong length");
            const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
            chunks.width = bigEndian(bytes);
            chunks.height = bigEndian(bytes + 4);
            chunks.bitDepth = bytes[8];
            chunks.colourType = bytes[9];
            chunks.interlaced = bytes[12] != 0;
            haveHeader = true;
        } else if (resolution) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
            // Pixels a metre, or (unit 0) only their aspect.
            if (bytes[8] == 1) {
                chunks.dpiAcross = dpiOfPixelsPerMetre(bigEndian(bytes));
                chunks.dpiDown = dpiOfPixelsPerMetre(bigEndian(bytes + 4));
            }
        } else if (type[0] == 'P') {
            chunks.palette = std::move(data);
        } else {
            chunks.transparency = true;
        }
    }
    if (chunks.imageData.empty()) return file.broken("no image data");
    // What a PDF image can state: the values libspng accepted when it wrote
    // or read the file; anything else is not ours.
    const bool indexed = chunks.colourType == 3;
    // Colour type 3 at depth 4 allows at most 16 entries, so a 48-byte palette passes and a
    // 51-byte one fails.
    if (chunks.width == 0 || chunks.height == 0 || chunks.width > std::uint32_t(largestSide) ||
        chunks.height > std::uint32_t(largestSide) ||
        (chunks.bitDepth != 1 && chunks.bitDepth != 2 && chunks.bitDepth != 4 && chunks.bitDepth != 8 &&
         chunks.bitDepth != 16) ||
        (chunks.colourType != 0 && chunks.colourType != 2 && !indexed && chunks.colourType != 4 &&
         chunks.colourType != 6) ||
        (indexed && (chunks.bitDepth > 8 || chunks.palette.empty() || chunks.palette.size() % 3 != 0 ||
                     chunks.palette.size() / 3 > (std::size_t{1} << chunks.bitDepth)))) {
        return file.broken("a header or palette PNG does not allow");
    }
    return std::nullopt;
}

// chunks must come from readPngChunks on this same file, because only its recorded offsets are
// read; the type is passed again because the CRC covers it.
std::optional<Failure> readImageData(const std::filesystem::path& path, const PngChunks& chunks, std::string& out) {
    ChunkFile file(path);
    if (auto failure = file.opened()) return failure;
    static constexpr unsigned char idat[4] = {'I', 'D', 'A', 'T'};
    for (const PngChunks::Span& span : chunks.imageData) {
        if (auto failure = file.seek(span.offset)) return failure;
        if (auto failure = readChecked(file, idat, span.length, out)) return failure;
    }
    return std::nullopt;
}

}  // namespace pagiro
