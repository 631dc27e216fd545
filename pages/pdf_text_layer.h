#pragma once
// A page's recognised text laid invisibly over its image (text render mode
// 3): a reader selects it where it stands and its search finds it. One font
// for the whole document, without glyphs: its codes are the characters
// themselves (Identity-H), read back through its ToUnicode map. qpdf's
// objects, for the writer only.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <string>
#include <string_view>

#include "pages/pdf_document.h"

namespace pagiro {

class PdfTextFont {
public:
    // Made in pdf for the texts of document's pages.
    PdfTextFont(QPDF& pdf, const PdfDocument& document);

    const QPDFObjectHandle& font() const { return font_; }
    // The text's codes, two bytes each: a character of the Basic Multilingual
    // Plane as itself, one beyond it by a code of its own from the
    // surrogates' range, which no character has.
    std::string codes(std::string_view utf8) const;

private:
    std::map<char32_t, std::uint16_t> beyondBmp_;
    QPDFObjectHandle font_;
};

// The content stream that lays text over a page pageHeight pixels high, the
// font named /T in the page's resources.
std::string textLayerContent(const PageText& text, int pageHeight, const PdfTextFont& font);

}  // namespace pagiro
