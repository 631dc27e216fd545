/*
 * Measures text one code point at a time through a cached cairo scaled font, then breaks it into
 * lines. wrap first groups characters into units, each a run of word characters or a single
 * character. It then fills lines unit by unit, splitting words wider than a line and keeping
 * closing punctuation off the start of a line. Every returned Character points into the Setter's
 * cache, so the Setter must outlive the lines.
 */
#include "tools/sample-site/type_setter.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <span>

namespace pagiro::site {
namespace {

// Only single-byte characters qualify, so a run of ASCII letters, digits and . % @ - _ stays one
// unit, while any multi-byte character stands alone.
bool isWordCharacter(std::string_view c) {
    return c.size() == 1 &&
           (std::isalnum(static_cast<unsigned char>(c[0])) || std::string_view(".%@-_").find(c[0]) != std::string_view::npos);
}

// Punctuation that may not begin a line: it hangs past the line's end instead.
bool mayNotBeginLine(std::string_view c) {
    for (const std::string_view closing : {"，", "。", "、", "：", "；", "！", "？", "”", "）", "》", "%"}) {
        if (c == closing) return true;
    }
    return false;
}

}  // namespace

Setter::Setter(const Type& type) : type_(type) {
    cairo_matrix_t fontMatrix;
    cairo_matrix_t identity;
    cairo_matrix_init_scale(&fontMatrix, type.size, type.size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* const options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    font_.reset(cairo_scaled_font_create(cjkFonts().face(type.face), &fontMatrix, &identity, options),
                cairo_scaled_font_destroy);
    cairo_font_options_destroy(options);
}

std::vector<Character> Setter::characters(std::string_view text) {
    std::vector<Character> result;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[at]);
        // The lead byte gives the sequence length: "A" takes 1 byte, and a character with lead
        // byte 0xE4 takes 3. A sequence cut short at the end of the text is taken as far as it
        // goes.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view one = text.substr(at, length);
        at += length;
        auto known = cache_.find(one);
        // Each distinct character is measured once per Setter; std::map keys never move, so the
        // view stored in each Character stays valid while the Setter lives.
        if (known == cache_.end()) known = cache_.emplace(one, measure(one)).first;
        result.push_back({known->first, known->second.first, known->second.second});
    }
    return result;
}

std::pair<unsigned long, int> Setter::measure(std::string_view utf8) const {
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    cairo_scaled_font_text_to_glyphs(font_.get(), 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs,
                                     &count, nullptr, nullptr, nullptr);
    // When cairo yields no glyph, glyph 0 with an advance of one font size is used.
    std::pair<unsigned long, int> measured{0, type_.size};
    if (count > 0) {
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font_.get(), glyphs, 1, &extents);
        // Only the first glyph counts; the advance is rounded to whole pixels so that line widths
        // add up exactly.
        measured = {glyphs[0].index, static_cast<int>(std::lround(extents.x_advance))};
    }
    cairo_glyph_free(glyphs);
    return measured;
}

std::vector<SetLine> wrap(Setter& setter, std::string_view text, int width, int indent) {
    const std::vector<Character> characters = setter.characters(text);
    // Units that stay on one line: a word, or one character.
    std::vector<std::span<const Character>> units;
    for (std::size_t at = 0; at < characters.size();) {
        std::size_t end = at + 1;
        if (isWordCharacter(characters[at].utf8)) {
            while (end < characters.size() && isWordCharacter(characters[end].utf8)) ++end;
        }
        units.emplace_back(characters.data() + at, end - at);
        at = end;
    }
    std::vector<SetLine> lines(1);
    // Only the first line loses the indent; startLine resets room to the full width.
    int room = width - indent;
    const auto widthOf = [](std::span<const Character> unit) {
        int sum = 0;
        for (const Character& c : unit) sum += c.advance;
        return sum;
    };
    const auto startLine = [&] {
        SetLine& line = lines.back();
        // Trailing spaces are dropped from a finished line and taken off its width.
        while (!line.characters.empty() && line.characters.back().utf8 == " ") {
            line.width -= line.characters.back().advance;
            line.characters.pop_back();
        }
        lines.emplace_back();
        room = width;
    };
    std::size_t first = 0;  // the first and the last unit on the current line
    std::size_t last = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::span<const Character> unit = units[i];
        SetLine& line = lines.back();
        // A space never starts a line.
        if (line.characters.empty() && unit[0].utf8 == " ") continue;
        const int unitWidth = widthOf(unit);
        if (line.width + unitWidth <= room) {
            if (line.characters.empty()) first = i;
            last = i;
            line.characters.insert(line.characters.end(), unit.begin(), unit.end());
            line.width += unitWidth;
            continue;
        }
        // Example: with width 100, no indent and 20-pixel characters, a sixth character "。" finds
        // the line full with five characters.
        if (!line.characters.empty() && mayNotBeginLine(unit[0].utf8)) {
            // A line holding one unit, or one whose last unit is itself closing punctuation, has
            // nothing that can move down, so the mark overhangs and the line is wider than width.
            if (last == first || mayNotBeginLine(units[last][0].utf8)) {
                // Nothing can go down with it: it hangs past the end.
                last = i;
                line.characters.insert(line.characters.end(), unit.begin(), unit.end());
                line.width += unitWidth;
                continue;
            }
            // The unit before goes down with it, so the line keeps its width.
            line.characters.resize(line.characters.size() - units[last].size());
            line.width -= widthOf(units[last]);
            // The loop's ++i returns to the removed unit, which now opens the next line; in the
            // example, the line keeps four characters and the fifth begins the next line followed
            // by the "。".
            i = last - 1;
            startLine();
            continue;
        }
        if (line.characters.empty()) {
            if (unit.size() == 1) break;  // not even one character fits
            // A word longer than the line goes character by character.
            units[i] = unit.first(1);
            // Only the units list changes; the spans still point into characters, which is left
            // untouched.
            units.insert(units.begin() + static_cast<std::ptrdiff_t>(i) + 1, unit.subspan(1));
            --i;
            continue;
        }
        startLine();
        // The unit is tried again on the fresh line.
        --i;
    }
    // An empty trailing line is not returned; this covers an early stop and empty text.
    if (lines.back().characters.empty()) lines.pop_back();
    return lines;
}

}  // namespace pagiro::site
