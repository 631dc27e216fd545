/*
 * Encodes a ResumeState as a four-byte magic, a version byte, the url and local file as
 * length-prefixed texts, done and total as eight bytes each, the validator, then a four-byte
 * FNV-1a checksum of all before it, numbers least significant byte first. Decoding checks frame
 * and checksum before reading any field.
 */
#include "downloads/engine/resume_data.h"

#include <array>

namespace pagiro {
namespace {

constexpr std::array<std::uint8_t, 4> magic{'P', 'G', 'R', 'D'};
constexpr std::uint8_t version = 1;

std::uint32_t checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t hash = 2166136261u;   // FNV-1a
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 16777619u;
    }
    return hash;
}

void putNumber(Bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A four-byte length, then the bytes; a state with three empty texts encodes to 37 bytes in all.
void putText(Bytes& out, const Text& text) {
    putNumber(out, text.size(), 4);
    out.insert(out.end(), text.begin(), text.end());
}

class Reader {
public:
    Reader(const Bytes& data, std::size_t end) : data_(data), end_(end) {}

    bool number(std::uint64_t& value, int size) {
        // Counts what is left before end_ rather than past pos_, so a field that would cross the
        // end fails instead of reading on.
        if (end_ - pos_ < static_cast<std::size_t>(size)) return false;
        value = 0;
        for (int i = 0; i < size; ++i) {
            value |= static_cast<std::uint64_t>(data_[pos_++]) << (8 * i);
        }
        return true;
    }
    bool text(Text& value) {
        std::uint64_t size = 0;
        // A length larger than the bytes left, as in a truncated blob, fails here.
        if (!number(size, 4) || end_ - pos_ < size) return false;
        value.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                      data_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
        pos_ += size;
        return true;
    }
    bool signedNumber(std::int64_t& value) {
        std::uint64_t raw = 0;
        if (!number(raw, 8)) return false;
        // The two's complement bits come back as written, so a total of -1 survives the round
        // trip.
        value = static_cast<std::int64_t>(raw);
        return true;
    }
    bool atEnd() const { return pos_ == end_; }
    void skip(std::size_t n) { pos_ += n; }

private:
    const Bytes& data_;
    std::size_t end_;
    std::size_t pos_ = 0;
};

}  // namespace

Bytes encodeResumeData(const ResumeState& state) {
    Bytes out(magic.begin(), magic.end());
    out.push_back(version);
    putText(out, state.url);
    putText(out, state.localFile);
    putNumber(out, static_cast<std::uint64_t>(state.done), 8);
    putNumber(out, static_cast<std::uint64_t>(state.total), 8);
    putText(out, state.validator);
    putNumber(out, checksum(out.data(), out.size()), 4);
    return out;
}

std::optional<ResumeState> decodeResumeData(const Bytes& data) {
    constexpr std::size_t head = magic.size() + 1;
    if (data.size() < head + 4 || !std::equal(magic.begin(), magic.end(), data.begin()) ||
        data[magic.size()] != version) {
        return std::nullopt;
    }
    const std::size_t bodyEnd = data.size() - 4;
    Reader tail(data, data.size());
    tail.skip(bodyEnd);
    std::uint64_t stored = 0;
    if (!tail.number(stored, 4) || stored != checksum(data.data(), bodyEnd)) return std::nullopt;

    Reader reader(data, bodyEnd);
    reader.skip(head);
    ResumeState state;
    // The body must be read exactly to its end: leftover bytes before the checksum refuse the
    // blob.
    if (!reader.text(state.url) || !reader.text(state.localFile) || !reader.signedNumber(state.done) ||
        !reader.signedNumber(state.total) || !reader.text(state.validator) || !reader.atEnd()) {
        return std::nullopt;
    }
    // A done below 0, or past a known total, is refused; a total of -1 leaves done unbounded.
    if (state.done < 0 || (state.total >= 0 && state.done > state.total)) return std::nullopt;
    return state;
}

}  // namespace pagiro
