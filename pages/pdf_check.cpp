#include "pages/pdf_check.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>

#include "base/file_system.h"

namespace pagiro {

std::variant<std::size_t, Failure> pdfPageCount(const std::filesystem::path& file) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // A file qpdf would have to reconstruct is not the one that was written.
        pdf.setAttemptRecovery(false);
        pdf.processFile(file.c_str());
        return QPDFPageDocumentHelper(pdf).getAllPages().size();
    } catch (const std::exception& error) {
        return Failure{Cause::badContent, utf8FromPath(file) + ": " + error.what()};
    }
}

}  // namespace pagiro
