/*
 * Adds a qpdf document's reader navigation: an outline of section bookmarks, each with closed
 * children for its pages, a page-label table, and the Info dictionary. addNavigation runs the
 * three in turn over the same document. addOutline and addPageLabels both walk sections and pages
 * in order, so the document-wide page index they count must match the order of the page objects
 * passed in. Each part is added only when it has something to show.
 */
#include "pages/pdf_navigation.h"

#include <cstddef>
#include <string>
#include <utility>

namespace pagiro {
namespace {

using Handle = QPDFObjectHandle;

Handle name(const char* text) { return Handle::newName(text); }

// PDFDocEncoding where the text fits it, else UTF-16BE with its BOM.
Handle text(const std::string& utf8) { return Handle::newUnicodeString(utf8); }

// A destination showing the whole page fitted in the window.
Handle goTo(const Handle& page) { return Handle::newArray({page, name("/Fit")}); }

// Makes items the children of parent, in order, closed when parent is an
// item (a reader then lists the sections alone until one is opened).
void adopt(Handle& parent, const std::vector<Handle>& items, bool closed) {
    // Links the items as siblings and fills in parent's First, Last and Count: three closed
    // children give /Count -3. items must not be empty, as front() and back() are taken.
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The copied handle refers to the same indirect object, so keys set here show on items[i]
        // too.
        Handle item = items[i];
        item.replaceKey("/Parent", parent);
        if (i > 0) item.replaceKey("/Prev", items[i - 1]);
        if (i + 1 < items.size()) item.replaceKey("/Next", items[i + 1]);
    }
    parent.replaceKey("/First", items.front());
    parent.replaceKey("/Last", items.back());
    const auto count = static_cast<long long>(items.size());
    parent.replaceKey("/Count", Handle::newInteger(closed ? -count : count));
}

Handle bookmark(QPDF& pdf, const std::string& title, const Handle& page) {
    // Indirect, so that siblings and parents can refer to it by Prev, Next, First and Last.
    return pdf.makeIndirectObject(Handle::newDictionary({{"/Title", text(title)}, {"/Dest", goTo(page)}}));
}

void addOutline(QPDF& pdf, const PdfDocument& document, const std::vector<Handle>& pages) {
    std::vector<Handle> sections;
    // first is the document-wide index of this section's first page: after sections of 3 and 2
    // pages, the third starts at 5. Unnamed sections still advance it.
    std::size_t first = 0;
    for (const PdfSection& section : document.sections) {
        const std::size_t end = first + section.pages.size();
        // A section without pages has nowhere to go.
        if (!section.name.empty() && end > first) {
            Handle item = bookmark(pdf, section.name, pages[first]);
            std::vector<Handle> children;
            for (std::size_t i = first; i < end; ++i) {
                const std::string& label = section.pages[i - first].label;
                // An unlabelled page is titled by its 1-based place in the document: index 3 gives
                // "第 4 页".
                const std::string title = label.empty() ? "第 " + std::to_string(i + 1) + " 页" : label;
                children.push_back(bookmark(pdf, title, pages[i]));
            }
            adopt(item, children, true);
            sections.push_back(std::move(item));
        }
        first = end;
    }
    // With no named section there is neither outline nor outline page mode.
    if (sections.empty()) return;
    Handle outlines = pdf.makeIndirectObject(Handle::newDictionary({{"/Type", name("/Outlines")}}));
    adopt(outlines, sections, false);
    Handle root = pdf.getRoot();
    root.replaceKey("/Outlines", outlines);
    // Makes a reader open with the bookmarks panel showing.
    root.replaceKey("/PageMode", name("/UseOutlines"));
}

// One range per labelled page, its label the range's prefix; a run of pages
// without a label shares a range numbering them as the document does.
void addPageLabels(QPDF& pdf, const PdfDocument& document) {
    // Labels "A01", "", "", "B01" give Nums [0 {/P A01} 1 {/S /D /St 2} 3 {/P B01}], so the
    // unlabelled pages show 2 and 3; a range with only a prefix shows that prefix alone.
    Handle numbers = Handle::newArray();
    long long index = 0;
    bool numbering = false;
    bool anyLabel = false;
    for (const PdfSection& section : document.sections) {
        for (const PdfPage& page : section.pages) {
            if (!page.label.empty()) {
                numbers.appendItem(Handle::newInteger(index));
                numbers.appendItem(Handle::newDictionary({{"/P", text(page.label)}}));
                numbering = false;
                anyLabel = true;
            } else if (!numbering) {
                numbers.appendItem(Handle::newInteger(index));
                numbers.appendItem(Handle::newDictionary({{"/S", name("/D")}, {"/St", Handle::newInteger(index + 1)}}));
                numbering = true;
            }
            ++index;
        }
    }
    // Without any label, no table is written and the reader shows plain page numbers.
    if (anyLabel) pdf.getRoot().replaceKey("/PageLabels", Handle::newDictionary({{"/Nums", numbers}}));
}

void addInformation(QPDF& pdf, const PdfDocument& document) {
    Handle info = Handle::newDictionary();
    for (const auto& [key, value] : {std::pair{"/Title", &document.title}, std::pair{"/Subject", &document.subject},
                                     std::pair{"/Producer", &document.producer}}) {
        if (!value->empty()) info.replaceKey(key, text(*value));
    }
    // The Info dictionary is added only when at least one text is non-empty.
    if (!info.getKeys().empty()) pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
}

}  // namespace

void addNavigation(QPDF& pdf, const PdfDocument& document, const std::vector<QPDFObjectHandle>& pages) {
    addOutline(pdf, document, pages);
    addPageLabels(pdf, document);
    addInformation(pdf, document);
}

}  // namespace pagiro
