#include "pages/pdf_check.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "base/file_system.h"
#include "pages/png_chunks.h"
#include "pages/png_reader.h"

namespace pagiro {
namespace {

// A picture known by the length and hash of its bytes: the PNG's compressed
// data where the PDF embeds it as it is, its RGB pixels where it decodes it.
using Fingerprint = std::pair<std::size_t, std::size_t>;

Fingerprint fingerprintOf(std::string_view bytes) { return {bytes.size(), std::hash<std::string_view>{}(bytes)}; }

std::optional<Failure> pngFingerprint(const std::filesystem::path& image, Fingerprint& fingerprint) {
    PngChunks chunks;
    if (auto failure = readPngChunks(image, chunks)) return failure;
    std::string bytes;
    if (chunks.embeddable()) {
        if (auto failure = readImageData(image, chunks, bytes)) return failure;
    } else {
        PngReader reader;
        if (auto failure = reader.open(image)) return failure;
        const std::size_t rowBytes = std::size_t(reader.width()) * 3;
        if (auto failure = reader.readRows(3, [&](const std::uint8_t* row) {
                bytes.append(reinterpret_cast<const char*>(row), rowBytes);
                return std::optional<Failure>{};
            })) {
            return failure;
        }
    }
    fingerprint = fingerprintOf(bytes);
    return std::nullopt;
}

// The picture a page draws: its one image, as stored where it carries PNG
// predictors (the PNG's data as it is), decoded where it does not.
std::optional<Fingerprint> pageFingerprint(QPDFPageObjectHelper page) {
    const std::map<std::string, QPDFObjectHandle> images = page.getImages();
    if (images.size() != 1) return std::nullopt;
    QPDFObjectHandle image = images.begin()->second;
    QPDFObjectHandle parameters = image.getDict().getKey("/DecodeParms");
    const bool asStored = parameters.isDictionary() && parameters.hasKey("/Predictor");
    const std::shared_ptr<Buffer> data = asStored ? image.getRawStreamData() : image.getStreamData(qpdf_dl_generalized);
    return fingerprintOf({reinterpret_cast<const char*>(data->getBuffer()), data->getSize()});
}

}  // namespace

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

std::variant<std::vector<bool>, Failure> picturesInPdf(const std::filesystem::path& file,
                                                       const std::vector<std::filesystem::path>& pageImages) {
    const std::string name = utf8FromPath(file);
    // The pictures asked for, each as many times as it is asked.
    std::map<Fingerprint, std::vector<std::size_t>> wanted;
    for (std::size_t i = 0; i < pageImages.size(); ++i) {
        Fingerprint fingerprint;
        if (!pngFingerprint(pageImages[i], fingerprint)) wanted[fingerprint].push_back(i);
    }
    std::vector<bool> shown(pageImages.size(), false);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processFile(file.c_str());
        const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (pages.size() != pageImages.size()) {
            return Failure{Cause::badContent, name + ": " + std::to_string(pages.size()) + " 页，记录为 " +
                                                  std::to_string(pageImages.size()) + " 页"};
        }
        for (const QPDFPageObjectHelper& page : pages) {
            const std::optional<Fingerprint> picture = pageFingerprint(page);
            const auto found = picture ? wanted.find(*picture) : wanted.end();
            if (found == wanted.end() || found->second.empty()) continue;
            shown[found->second.front()] = true;
            found->second.erase(found->second.begin());
        }
        return shown;
    } catch (const std::exception& error) {
        return Failure{Cause::badContent, name + ": " + error.what()};
    }
}

}  // namespace pagiro
