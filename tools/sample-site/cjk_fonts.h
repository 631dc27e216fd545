#pragma once
// The faces the sample pages are set in, all from fonts-noto-cjk, found through
// fontconfig once per process. A face that fontconfig cannot find is a problem
// the site refuses to start with: a fallback would draw boxes or another
// script's glyphs, and every test of recognised text would fail for a reason
// far from its cause.

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace pagiro::site {

enum class Typeface { headline, body, plain };  // bold sans, serif, sans

struct FontFaceRelease {
    void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};
using CairoFontFace = std::unique_ptr<cairo_font_face_t, FontFaceRelease>;

struct FontMatch {
    CairoFontFace face;   // null when not found
    std::string problem;  // why not, naming the family
};

// The installed face of exactly this family ("Noto Sans CJK SC"), bold or
// regular; never a substitute.
FontMatch matchFont(std::string_view family, bool bold);

class CjkFonts {
public:
    CjkFonts();
    // Empty when every face was found.
    const std::string& problem() const { return problem_; }
    // Null when problem() is not empty.
    cairo_font_face_t* face(Typeface typeface) const { return faces_[static_cast<int>(typeface)].get(); }

private:
    CairoFontFace faces_[3];
    std::string problem_;
};

const CjkFonts& cjkFonts();

}  // namespace pagiro::site
