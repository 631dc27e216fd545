#pragma once
// What is made from finished tiles, as a list: each kind has its scope (what
// one of it is made from) and its place in the output layout. A new kind is
// one entry here, its path in the layout, its job and its words in the views;
// every switch over the kinds names each one, so the compiler finds a place
// that forgot it.

#include <array>

namespace pagiro {

enum class OutputKind {
    pageImage,   // a page's tiles stitched: "<section>/<page>.png"
    sectionPdf,  // a section's page images: "<section>.pdf"
    editionPdf,  // every page of a whole edition: "<publication>_<date>.pdf"
    pageText,    // a page image's recognised text: "<section>/<page>.txt"
    pageWords,   // the same text's words with their boxes (ALTO XML): "<section>/<page>.alto.xml"
};

enum class OutputScope { page, section, edition };

inline constexpr std::array<OutputKind, 5> outputKinds = {OutputKind::pageImage, OutputKind::sectionPdf,
                                                          OutputKind::editionPdf, OutputKind::pageText,
                                                          OutputKind::pageWords};

constexpr OutputScope scopeOf(OutputKind kind) {
    switch (kind) {
        case OutputKind::pageImage: return OutputScope::page;
        case OutputKind::sectionPdf: return OutputScope::section;
        case OutputKind::editionPdf: return OutputScope::edition;
        case OutputKind::pageText: return OutputScope::page;
        case OutputKind::pageWords: return OutputScope::page;
    }
    return OutputScope::page;
}

}  // namespace pagiro
