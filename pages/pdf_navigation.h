#pragma once
// What lets a reader find its way in a PDF of page images: bookmarks, page
// labels, and the document information. qpdf's objects, for the writer only.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <vector>

#include "pages/pdf_document.h"

namespace pagiro {

// pages: the page objects already in pdf, one for each page of document, in order.
void addNavigation(QPDF& pdf, const PdfDocument& document, const std::vector<QPDFObjectHandle>& pages);

}  // namespace pagiro
