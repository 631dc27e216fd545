/*
 * Finds each face the sample pages need through fontconfig and opens it as a cairo face. matchFont
 * asks for a family and weight, lets fontconfig fill in its defaults, and accepts the best match
 * only if it really carries that family name and the asked weight. It then hands cairo a pattern
 * holding just the file and face index. CjkFonts asks for its three faces in turn and stops at the
 * first failure, keeping its message, and cjkFonts() builds that set once per process.
 */
#include "tools/sample-site/cjk_fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

namespace pagiro::site {
namespace {

// Deleter for fontconfig patterns, so every early return below destroys the request and the match.
struct PatternRelease {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;

// A matched font can list several family names: values at index 0, 1, ... are compared, ignoring
// case, until fontconfig reports no more.
bool hasFamily(const FcPattern* pattern, const std::string& family) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    }
    return false;
}

}  // namespace

FontMatch matchFont(std::string_view family, bool bold) {
    const std::string name(family);
    const std::string wanted = name + (bold ? " Bold" : " Regular");
    const Pattern request(FcPatternCreate());
    if (!request) return {nullptr, "fontconfig cannot make a pattern for " + wanted};
    FcPatternAddString(request.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    // The configuration's and the default substitutions fill in the request before matching, as
    // FcFontMatch expects.
    FcConfigSubstitute(nullptr, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, request.get(), &result));
    int weight = 0;
    // Fontconfig's best match may be another family, so family and weight are both checked. Bold
    // means a weight at or above FC_WEIGHT_BOLD, so a regular match when bold was asked is
    // refused, and so is the reverse.
    if (!match || !hasFamily(match.get(), name) ||
        FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight) != FcResultMatch ||
        (weight >= FC_WEIGHT_BOLD) != bold) {
        return {nullptr, "font \"" + wanted + "\" is not installed (fonts-noto-cjk)"};
    }
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(match.get(), FC_FILE, 0, &file);
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    // Only the file and the face in it: the rendering settings of this
    // machine's fontconfig must not change the pages, the caller's do.
    const Pattern exact(FcPatternBuild(nullptr, FC_FILE, FcTypeString, file, FC_INDEX, FcTypeInteger, index,
                                       static_cast<char*>(nullptr)));
    if (!file || !exact) return {nullptr, "fontconfig gives no file for " + wanted};
    CairoFontFace face(cairo_ft_font_face_create_for_pattern(exact.get()));
    if (cairo_font_face_status(face.get()) != CAIRO_STATUS_SUCCESS) {
        return {nullptr, "cairo cannot open " + std::string(reinterpret_cast<const char*>(file))};
    }
    return {std::move(face), {}};
}

CjkFonts::CjkFonts() {
    struct Wanted {
        Typeface typeface;
        const char* family;
        bool bold;
    };
    constexpr Wanted wanted[] = {{Typeface::headline, "Noto Sans CJK SC", true},
                                 {Typeface::body, "Noto Serif CJK SC", false},
                                 {Typeface::plain, "Noto Sans CJK SC", false}};
    // The first face not found stops the loop with its message; the faces after it stay null.
    for (const Wanted& w : wanted) {
        FontMatch match = matchFont(w.family, w.bold);
        if (!match.face) {
            problem_ = match.problem;
            return;
        }
        faces_[static_cast<int>(w.typeface)] = std::move(match.face);
    }
}

// A function-local static, built once on first call and shared by every later call.
const CjkFonts& cjkFonts() {
    static const CjkFonts fonts;
    return fonts;
}

}  // namespace pagiro::site
