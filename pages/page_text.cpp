#include "pages/page_text.h"

#include <cstdint>
#include <cstdio>

#include "pages/owned_tmp_file.h"
#include "pages/read_only_file.h"

namespace pagiro {
namespace {

// The character a UTF-8 sequence starts with at text[at]; a broken sequence
// counts as no CJK character, which is all the callers ask.
char32_t decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + std::size_t(length) > text.size()) return 0xFFFD;
    if (length == 1) return lead;
    char32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + std::size_t(i)) & 0xC0) != 0x80) return 0xFFFD;
        value = (value << 6) | (byte(at + std::size_t(i)) & 0x3F);
    }
    return value;
}

char32_t firstCharacter(std::string_view text) { return text.empty() ? 0 : decodeAt(text, 0); }

char32_t lastCharacter(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t at = text.size() - 1;
    while (at > 0 && (static_cast<std::uint8_t>(text[at]) & 0xC0) == 0x80) --at;
    return decodeAt(text, at);
}

}  // namespace

bool isCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF)      // radicals
           || (c >= 0x3000 && c <= 0x303F)   // CJK punctuation, the ideographic space
           || (c >= 0x3040 && c <= 0x31FF)   // kana, bopomofo, strokes
           || (c >= 0x3400 && c <= 0x4DBF)   // extension A
           || (c >= 0x4E00 && c <= 0x9FFF)   // unified ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)   // Hangul
           || (c >= 0xF900 && c <= 0xFAFF)   // compatibility ideographs
           || (c >= 0xFE30 && c <= 0xFE4F)   // vertical forms
           || (c >= 0xFF00 && c <= 0xFFEF)   // full-width forms
           || (c >= 0x20000 && c <= 0x3FFFF);  // extensions B and on
}

std::string plainText(const PageText& text) {
    std::string plain;
    bool firstBlock = true;
    for (const TextBlock& block : text.blocks) {
        bool blockStarted = false;
        for (const TextLine& line : block.lines) {
            if (line.words.empty()) continue;
            if (!blockStarted && !firstBlock) plain += '\n';
            blockStarted = true;
            firstBlock = false;
            std::string_view previous;
            for (const TextWord& word : line.words) {
                if (word.text.empty()) continue;
                if (!previous.empty() && !isCjk(lastCharacter(previous)) && !isCjk(firstCharacter(word.text))) {
                    plain += ' ';
                }
                plain += word.text;
                previous = word.text;
            }
            plain += '\n';
        }
    }
    return plain;
}

std::optional<Failure> writePageText(const PageText& text, const std::filesystem::path& out, std::stop_token stop) {
    const std::string plain = plainText(text);
    OwnedTmpFile file(out, std::move(stop));
    if (auto failure = file.open()) return failure;
    if (!file.write(reinterpret_cast<const unsigned char*>(plain.data()), plain.size())) {
        return file.writeFailure();
    }
    return file.commit();
}

std::optional<Failure> readPageText(const std::filesystem::path& file, std::string& text, std::size_t maxBytes) {
    text.clear();
    const std::string name = utf8FromPath(file);
    ReadOnlyFile input;
    if (auto failure = openReadOnly(file, name, input)) return failure;
    char buffer[64 * 1024];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, input.get())) {
        if (text.size() + got > maxBytes) {
            text.clear();
            return Failure{Cause::tooLarge, name};
        }
        text.append(buffer, got);
    }
    if (std::ferror(input.get())) return Failure{Cause::diskError, name};
    return std::nullopt;
}

}  // namespace pagiro
