#pragma once
// What a PDF of page images holds besides the images: its sections, the
// label each page shows in a reader's page box, and the document's own
// information. A section's PDF is a document of one section; the whole
// paper's, one of all of them.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/failure.h"
#include "pages/page_text.h"

namespace pagiro {

struct PdfPage {
    std::filesystem::path image;  // a PNG
    std::string label;            // "A01"; empty: the reader shows the page's number
    std::optional<PageText> text;  // laid invisibly over the image, its boxes in the image's pixels
};

struct PdfSection {
    std::string name;  // its bookmark; empty: no bookmarks for it or its pages
    std::vector<PdfPage> pages;
};

// Texts are UTF-8; an empty one is left out of the PDF.
struct PdfDocument {
    std::string title;
    std::string subject;
    std::string producer;
    std::vector<PdfSection> sections;
};

// The pages of every section in order, each the image's size at the
// resolution it states (pHYs; unstated, the default a page has) with
// the image's data embedded as it is wherever a PDF can take it. A named
// section gets a bookmark going to its first page, with one under it for
// each of its pages (titled by the label, or "第 N 页" by its number in the
// document). Labels become the reader's page labels. A page's text is laid
// over its image where it stands, invisible, for a reader to select and
// search; the image's data is the same with or without it.
// Writes out + ".tmp" and renames it, never replacing a file (but for
// replace: a PDF of ours written again, with its text layer); once stop is
// requested it gives up soon (cancelled), leaving nothing behind. Holds one
// page's image data at a time. nullopt on success.
std::optional<Failure> writePdf(const PdfDocument& document, const std::filesystem::path& out,
                                std::stop_token stop = {}, bool replace = false);

}  // namespace pagiro
