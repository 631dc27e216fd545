#pragma once
// Setting text in a CJK face: measuring each character and breaking text into
// lines the way Chinese is set.

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/sample-site/cjk_fonts.h"

namespace pagiro::site {

// Sizes in pixels: the font size (a CJK glyph is about 0.9 of it high) and
// the distance from one line to the next.
struct Type {
    Typeface face;
    int size;
    int pitch;
};

inline constexpr double emAscent = 0.88;  // of the em box above the baseline

// One character of set text.
struct Character {
    std::string_view utf8;  // held by the Setter that set it
    unsigned long glyph;
    int advance;
};

// A font at one size, hinted and drawn without antialiasing: the pages keep
// the handful of colours a scanned page has, and every tile draws a glyph
// with the same pixels wherever the page is cut.
class Setter {
public:
    explicit Setter(const Type& type);
    const Type& type() const { return type_; }
    const std::shared_ptr<cairo_scaled_font_t>& font() const { return font_; }
    // One per code point of UTF-8 text.
    std::vector<Character> characters(std::string_view text);

private:
    std::pair<unsigned long, int> measure(std::string_view utf8) const;

    Type type_;
    std::shared_ptr<cairo_scaled_font_t> font_;
    std::map<std::string, std::pair<unsigned long, int>, std::less<>> cache_;
};

struct SetLine {
    std::vector<Character> characters;
    int width = 0;
    std::string text() const {
        std::string joined;
        for (const Character& c : characters) joined += c.utf8;
        return joined;
    }
};

// Breaks text into lines of at most width pixels (the first `indent` less),
// between any two Chinese characters or at a space, keeping Latin words and
// numbers whole where they fit. Closing punctuation never begins a line: the
// character before it goes down with it (it hangs past the end only where
// nothing can). Stops early when a character alone is wider than the line:
// what was set so far is returned.
std::vector<SetLine> wrap(Setter& setter, std::string_view text, int width, int indent = 0);

}  // namespace pagiro::site
