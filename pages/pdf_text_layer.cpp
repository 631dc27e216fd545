#include "pages/pdf_text_layer.h"

#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "pages/page_text.h"

namespace pagiro {
namespace {

using Handle = QPDFObjectHandle;

constexpr char32_t replacement = U'\uFFFD';
constexpr std::uint16_t firstSpareCode = 0xD800;  // the surrogates: no character's code
constexpr std::size_t spareCodes = 0x800;

bool inBmp(char32_t c) { return c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF); }

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// UTF-16BE in hex, as a ToUnicode map writes a character.
std::string utf16Hex(char32_t c) {
    if (c <= 0xFFFF) return hex4(c);
    const char32_t v = c - 0x10000;
    return hex4(0xD800 + (v >> 10)) + hex4(0xDC00 + (v & 0x3FF));
}

// Each code of the Basic Multilingual Plane stands for itself; the codes
// given to characters beyond it for those. At most 100 entries a section, as
// the CMap format wants.
std::string toUnicodeMap(const std::map<char32_t, std::uint16_t>& beyondBmp) {
    std::vector<std::string> ranges;
    for (unsigned high = 0; high <= 0xFF; ++high) {
        if (high >= 0xD8 && high <= 0xDF) continue;
        const std::string low = hex4(high << 8);
        ranges.push_back("<" + low + "> <" + hex4((high << 8) | 0xFF) + "> <" + low + ">\n");
    }
    std::vector<std::string> singles;
    for (const auto& [character, code] : beyondBmp) {
        singles.push_back("<" + hex4(code) + "> <" + utf16Hex(character) + ">\n");
    }
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    const auto sections = [&map](const std::vector<std::string>& entries, const char* begin, const char* end) {
        for (std::size_t at = 0; at < entries.size(); at += 100) {
            const std::size_t count = std::min<std::size_t>(100, entries.size() - at);
            map += std::to_string(count) + " " + begin + "\n";
            for (std::size_t i = at; i < at + count; ++i) map += entries[i];
            map += std::string(end) + "\n";
        }
    };
    sections(ranges, "beginbfrange", "endbfrange");
    sections(singles, "beginbfchar", "endbfchar");
    map += "endcmap\nCMapName currentdict /CMapResource defineresource pop\nend\nend\n";
    return map;
}

Handle name(const char* text) { return Handle::newName(text); }
Handle integer(long long value) { return Handle::newInteger(value); }

// A number as short as the content stream can have it: one decimal at most.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown = text;
    if (shown.ends_with(".0")) shown.resize(shown.size() - 2);
    if (shown == "-0") shown = "0";
    return shown;
}

// The horizontal scale (Tz, in percent) that stretches characters of the
// given size to cover length; rounded up, so two words that meet still meet.
double scaleToCover(double length, std::size_t characters, double size) {
    return std::ceil(1000.0 * length / (double(characters) * size)) / 10.0;
}

// Words laid as one: a run of Chinese words, or a word of other text.
struct Run {
    std::string text;
    int start = 0;  // left, or top when vertical
    int length = 0;
};

// Full-width punctuation: printed at the left of a character's cell, the
// rest of the cell blank.
bool isCjkPunctuation(char32_t c) { return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF65); }

// A line's words in runs: a word joins the run before it when both meet in
// CJK characters less than a character apart (two after a "，"), so the run
// covers the gap and a reader finds no space between them; a wider gap is
// one a reader should see. One run is one operation: the layer stays small.
std::vector<Run> runsOf(const TextLine& line, int characterSize) {
    std::vector<Run> runs;
    for (const TextWord& word : line.words) {
        const std::u32string text = characters(word.text);
        if (text.empty()) continue;
        const int start = line.vertical ? word.box.top : word.box.left;
        const int end = start + (line.vertical ? word.box.height : word.box.width);
        if (!runs.empty()) {
            Run& last = runs.back();
            const std::u32string before = characters(last.text);
            const int lastEnd = last.start + last.length;
            const int apart = characterSize * (isCjkPunctuation(before.back()) ? 2 : 1);
            if (isCjk(before.back()) && isCjk(text.front()) && start >= last.start && start - lastEnd < apart) {
                last.text += word.text;
                last.length = std::max(lastEnd, end) - last.start;
                continue;
            }
        }
        runs.push_back({word.text, start, end - start});
    }
    return runs;
}

// A horizontal line: its runs on the line's print, each stretched along its
// own extent, in type a quarter larger than the print and centred on it. A
// reader keeps lines together as a paragraph only while they are of one size
// and stand less than one and a half times that size apart, and Chinese body
// text is set with half a character between lines or more; otherwise it
// takes each line for a paragraph and puts those of neighbouring columns at
// one height one after the other. So a line is laid at its block's print
// (size) unless its own is far from it (a headline in a column's block).
void layHorizontal(const TextLine& line, int size, int pageHeight, const PdfTextFont& font, std::string& out) {
    const TextBox band = bandOf(line);
    const int print = band.height * 2 > size * 3 || band.height * 3 < size * 2 ? band.height : size;
    const double type = print * 1.25;
    out += "/T " + number(type) + " Tf\n";
    // A line's band higher than its print reaches into the line below, as
    // tesseract's boxes do: its top is where the print stands.
    const double bottom = band.top + std::min(band.height, print) + (type - print) / 2;
    for (const Run& run : runsOf(line, print)) {
        const std::string codes = font.codes(run.text);
        if (run.length <= 0) continue;
        out += number(scaleToCover(run.length, codes.size() / 2, type)) + " Tz 1 0 0 1 " + number(run.start) + " " +
               number(pageHeight - bottom) + " Tm <" + QUtil::hex_encode(codes) + "> Tj\n";
    }
}

// A vertical line: character by character down the column, each on a
// baseline turned to run downwards, so readers take the column for one line.
void layVertical(const TextLine& line, int pageHeight, const PdfTextFont& font, std::string& out) {
    const TextBox box = boxAround(line);
    const double size = std::max(1, box.width);
    out += "/T " + number(size) + " Tf\n";
    for (const Run& run : runsOf(line, box.width)) {
        const std::string codes = font.codes(run.text);
        const std::size_t count = codes.size() / 2;
        if (run.length <= 0) continue;
        const double slot = double(run.length) / double(count);
        out += number(scaleToCover(slot, 1, size)) + " Tz\n";
        for (std::size_t c = 0; c < count; ++c) {
            out += "0 -1 1 0 " + number(box.left) + " " + number(pageHeight - run.start - double(c) * slot) + " Tm <" +
                   QUtil::hex_encode(codes.substr(c * 2, 2)) + "> Tj\n";
        }
    }
}

}  // namespace

PdfTextFont::PdfTextFont(QPDF& pdf, const PdfDocument& document) {
    for (const PdfSection& section : document.sections) {
        for (const PdfPage& page : section.pages) {
            if (!page.text) continue;
            for (const TextBlock& block : page.text->blocks) {
                for (const TextLine& line : block.lines) {
                    for (const TextWord& word : line.words) {
                        for (const char32_t c : characters(word.text)) {
                            if (inBmp(c) || beyondBmp_.contains(c) || beyondBmp_.size() == spareCodes) continue;
                            beyondBmp_.emplace(c, std::uint16_t(firstSpareCode + beyondBmp_.size()));
                        }
                    }
                }
            }
        }
    }
    const Handle descriptor = pdf.makeIndirectObject(Handle::newDictionary({
        {"/Type", name("/FontDescriptor")},
        {"/FontName", name("/GlyphLessFont")},
        {"/Flags", integer(5)},
        {"/FontBBox", Handle::newArray({integer(0), integer(0), integer(1000), integer(1000)})},
        {"/ItalicAngle", integer(0)},
        {"/Ascent", integer(1000)},
        {"/Descent", integer(0)},
        {"/CapHeight", integer(1000)},
        {"/StemV", integer(80)},
    }));
    const Handle cidFont = pdf.makeIndirectObject(Handle::newDictionary({
        {"/Type", name("/Font")},
        {"/Subtype", name("/CIDFontType2")},
        {"/BaseFont", name("/GlyphLessFont")},
        {"/CIDSystemInfo", Handle::newDictionary({{"/Registry", Handle::newString("Adobe")},
                                                  {"/Ordering", Handle::newString("Identity")},
                                                  {"/Supplement", integer(0)}})},
        {"/FontDescriptor", descriptor},
        {"/DW", integer(1000)},
        {"/CIDToGIDMap", name("/Identity")},
    }));
    font_ = pdf.makeIndirectObject(Handle::newDictionary({
        {"/Type", name("/Font")},
        {"/Subtype", name("/Type0")},
        {"/BaseFont", name("/GlyphLessFont")},
        {"/Encoding", name("/Identity-H")},
        {"/DescendantFonts", Handle::newArray({cidFont})},
        {"/ToUnicode", pdf.newStream(toUnicodeMap(beyondBmp_))},
    }));
}

std::string PdfTextFont::codes(std::string_view utf8) const {
    std::string codes;
    for (const char32_t c : characters(utf8)) {
        unsigned code = replacement;
        if (inBmp(c)) {
            code = c;
        } else if (const auto found = beyondBmp_.find(c); found != beyondBmp_.end()) {
            code = found->second;
        }
        codes += char(code >> 8);
        codes += char(code & 0xFF);
    }
    return codes;
}

std::string textLayerContent(const PageText& text, int pageHeight, const PdfTextFont& font) {
    std::string out = "BT 3 Tr\n";
    for (const TextBlock& block : text.blocks) {
        const int size = printSizeOf(block);
        for (const TextLine& line : block.lines) {
            if (line.words.empty()) continue;
            if (line.vertical) {
                layVertical(line, pageHeight, font, out);
            } else {
                layHorizontal(line, size, pageHeight, font, out);
            }
        }
    }
    out += "ET\n";
    return out;
}

}  // namespace pagiro
