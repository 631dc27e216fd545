#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <vector>
#include <memory>
#include <string>

#include "base/file_system.h"
#include "pages/owned_tmp_file.h"
#include "pages/page_image.h"
#include "pages/page_resolution.h"
#include "pages/pdf_document.h"
#include "pages/pdf_navigation.h"
#include "pages/pdf_text_layer.h"
#include "pages/png_chunks.h"
#include "pages/png_reader.h"

namespace pagiro {
namespace {

using Handle = QPDFObjectHandle;

// Why the PDF could not be written, kept by whoever saw it first; qpdf itself
// only sees an exception go by.
struct Trouble {
    std::optional<Failure> failure;

    [[noreturn]] void raise(Failure cause) {
        if (!failure) failure = std::move(cause);
        throw std::runtime_error(failure->detail);
    }
};

// qpdf's output into the ".tmp".
class TmpFileOutput : public Pipeline {
public:
    TmpFileOutput(OwnedTmpFile& file, Trouble& trouble) : Pipeline("page PDF", nullptr), file_(file), trouble_(trouble) {}
    void write(unsigned char const* data, size_t length) override {
        if (!file_.write(data, length)) trouble_.raise(file_.writeFailure().value_or(Failure{Cause::diskError, {}}));
    }
    void finish() override {}

private:
    OwnedTmpFile& file_;
    Trouble& trouble_;
};

// zlib's deflate, row by row into a qpdf pipeline.
class FlateRows {
public:
    explicit FlateRows(Pipeline& out) : out_(out) {
        // Level 1: this path is for the rare page that cannot be embedded as it is.
        if (deflateInit(&stream_, 1) != Z_OK) throw std::bad_alloc();
    }
    ~FlateRows() { deflateEnd(&stream_); }
    FlateRows(const FlateRows&) = delete;
    FlateRows& operator=(const FlateRows&) = delete;

    void add(const std::uint8_t* data, std::size_t length) { run(data, length, Z_NO_FLUSH); }
    void finish() { run(nullptr, 0, Z_FINISH); }

private:
    void run(const std::uint8_t* data, std::size_t length, int flush) {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(length);
        do {
            stream_.next_out = buffer_.data();
            stream_.avail_out = static_cast<uInt>(buffer_.size());
            deflate(&stream_, flush);
            out_.write(buffer_.data(), buffer_.size() - stream_.avail_out);
        } while (stream_.avail_out == 0);
    }

    Pipeline& out_;
    z_stream stream_{};
    std::array<unsigned char, 64 * 1024> buffer_{};
};

// A page image's data, read only when qpdf writes that image, so the PDF
// holds one page's data at a time however many pages it has.
class PageImageData : public Handle::StreamDataProvider {
public:
    enum class Part {
        compressedAsIs,  // the PNG's own image data
        colour,          // decoded: RGB, compressed here
        alpha,           // decoded: the alpha channel, compressed here
    };

    PageImageData(std::filesystem::path file, PngChunks chunks, Part part, Trouble& trouble,
                  const std::stop_token& stop)
        : file_(std::move(file)), chunks_(std::move(chunks)), part_(part), trouble_(trouble), stop_(stop) {}

    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        if (stop_.stop_requested()) trouble_.raise(Failure{Cause::cancelled, {}});
        if (part_ == Part::compressedAsIs) {
            std::string data;
            if (auto failure = readImageData(file_, chunks_, data)) trouble_.raise(std::move(*failure));
            pipeline->write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        } else {
            writeDecodedPart(*pipeline);
        }
        pipeline->finish();
    }

private:
    // The lossless way for a page the PDF cannot take as it is: its pixels,
    // a row at a time, with Flate of our own.
    void writeDecodedPart(Pipeline& pipeline) {
        PngReader reader;
        if (auto failure = reader.open(file_)) trouble_.raise(std::move(*failure));
        FlateRows flate(pipeline);
        std::vector<std::uint8_t> alpha(std::size_t(reader.width()));
        const auto failure = reader.readRows(part_ == Part::colour ? 3 : 4, [&](const std::uint8_t* row) {
            if (stop_.stop_requested()) return std::optional<Failure>{Failure{Cause::cancelled, {}}};
            if (part_ == Part::colour) {
                flate.add(row, std::size_t(reader.width()) * 3);
            } else {
                for (std::size_t x = 0; x < alpha.size(); ++x) alpha[x] = row[x * 4 + 3];
                flate.add(alpha.data(), alpha.size());
            }
            return std::optional<Failure>{};
        });
        if (failure) trouble_.raise(std::move(*failure));
        flate.finish();
    }

    std::filesystem::path file_;
    PngChunks chunks_;
    Part part_;
    Trouble& trouble_;
    std::stop_token stop_;
};

Handle name(const char* text) { return Handle::newName(text); }

Handle imageStream(QPDF& pdf, const std::filesystem::path& file, const PngChunks& chunks, PageImageData::Part part,
                   Trouble& trouble, const std::stop_token& stop) {
    Handle image = pdf.newStream();
    Handle dictionary = image.getDict();
    dictionary.replaceKey("/Type", name("/XObject"));
    dictionary.replaceKey("/Subtype", name("/Image"));
    dictionary.replaceKey("/Width", Handle::newInteger(chunks.width));
    dictionary.replaceKey("/Height", Handle::newInteger(chunks.height));
    auto data = std::make_shared<PageImageData>(file, chunks, part, trouble, stop);
    if (part != PageImageData::Part::compressedAsIs) {
        dictionary.replaceKey("/ColorSpace", name(part == PageImageData::Part::colour ? "/DeviceRGB" : "/DeviceGray"));
        dictionary.replaceKey("/BitsPerComponent", Handle::newInteger(8));
        image.replaceStreamData(data, name("/FlateDecode"), Handle::newNull());
        return image;
    }
    const bool indexed = chunks.colourType == 3;
    const bool grey = chunks.colourType == 0;
    if (indexed) {
        dictionary.replaceKey("/ColorSpace",
                              Handle::newArray({name("/Indexed"), name("/DeviceRGB"),
                                                Handle::newInteger(int(chunks.palette.size() / 3) - 1),
                                                Handle::newString(chunks.palette)}));
    } else {
        dictionary.replaceKey("/ColorSpace", name(grey ? "/DeviceGray" : "/DeviceRGB"));
    }
    dictionary.replaceKey("/BitsPerComponent", Handle::newInteger(chunks.bitDepth));
    // Each row of a PNG's data starts with the filter it was written with,
    // which is what predictor 15 ("PNG, chosen per row") reads.
    const Handle parameters = Handle::newDictionary({
        {"/Predictor", Handle::newInteger(15)},
        {"/Colors", Handle::newInteger(indexed || grey ? 1 : 3)},
        {"/BitsPerComponent", Handle::newInteger(chunks.bitDepth)},
        {"/Columns", Handle::newInteger(chunks.width)},
    });
    image.replaceStreamData(data, name("/FlateDecode"), parameters);
    return image;
}

// A page the image's size at the resolution it states, the image filling
// it, its text (if any) laid over it in a content stream of its own.
Handle addPage(QPDF& pdf, const PdfPage& given, const PdfTextFont* font, Trouble& trouble,
               const std::stop_token& stop) {
    const std::filesystem::path& file = given.image;
    PngChunks chunks;
    if (auto failure = readPngChunks(file, chunks)) trouble.raise(std::move(*failure));
    // The colours as the PNG has them wherever it can; what holds the alpha
    // (a transparent palette entry, say) is decoded into a soft mask.
    Handle image = imageStream(pdf, file, chunks,
                               chunks.embeddable() ? PageImageData::Part::compressedAsIs : PageImageData::Part::colour,
                               trouble, stop);
    if (chunks.alpha()) {
        image.getDict().replaceKey("/SMask",
                                   imageStream(pdf, file, chunks, PageImageData::Part::alpha, trouble, stop));
    }
    // Points a pixel, across and down.
    const double across = 72.0 / pageDpi(chunks.dpiAcross);
    const double down = 72.0 / pageDpi(chunks.dpiDown);
    // To a ten-thousandth of a point: far finer than a pixel at any resolution.
    const auto points = [](double value) { return QUtil::double_to_string(value, 4); };
    const std::string width = points(chunks.width * across);
    const std::string height = points(chunks.height * down);
    Handle contents = pdf.newStream("q " + width + " 0 0 " + height + " 0 0 cm /Page Do Q");
    Handle resources = Handle::newDictionary({{"/XObject", Handle::newDictionary({{"/Page", image}})}});
    if (given.text && font) {
        // The text's boxes are in the image's pixels.
        const int imageHeight = static_cast<int>(chunks.height);
        contents = Handle::newArray({contents, pdf.newStream("q " + points(across) + " 0 0 " + points(down) +
                                                             " 0 0 cm\n" +
                                                             textLayerContent(*given.text, imageHeight, *font) +
                                                             "Q\n")});
        resources.replaceKey("/Font", Handle::newDictionary({{"/T", font->font()}}));
    }
    const Handle page = pdf.makeIndirectObject(Handle::newDictionary({
        {"/Type", name("/Page")},
        {"/MediaBox", Handle::newArray({Handle::newInteger(0), Handle::newInteger(0), Handle::newReal(width),
                                        Handle::newReal(height)})},
        {"/Resources", resources},
        {"/Contents", contents},
    }));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
    return page;
}

}  // namespace

std::optional<Failure> writePdf(const PdfDocument& document, const std::filesystem::path& out,
                                std::stop_token stop, bool replace) {
    const std::string outName = utf8FromPath(out);
    const bool noPages = std::ranges::all_of(document.sections, [](const PdfSection& s) { return s.pages.empty(); });
    if (noPages) return Failure{Cause::badContent, outName + ": no pages"};
    OwnedTmpFile output(out, stop, replace);
    if (auto failure = output.open()) return failure;

    Trouble trouble;
    try {
        QPDF pdf;
        pdf.emptyPDF();
        std::vector<Handle> pages;
        const bool anyText = std::ranges::any_of(document.sections, [](const PdfSection& s) {
            return std::ranges::any_of(s.pages, [](const PdfPage& page) { return page.text.has_value(); });
        });
        std::optional<PdfTextFont> font;
        if (anyText) font.emplace(pdf, document);
        for (const PdfSection& section : document.sections) {
            for (const PdfPage& page : section.pages) {
                if (stop.stop_requested()) return Failure{Cause::cancelled, {}};
                pages.push_back(addPage(pdf, page, font ? &*font : nullptr, trouble, stop));
            }
        }
        addNavigation(pdf, document, pages);
        TmpFileOutput pipeline(output, trouble);
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        // The images go out exactly as given: qpdf is not to decode them.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
    } catch (const std::exception& error) {
        return trouble.failure.value_or(Failure{Cause::badContent, outName + ": " + error.what()});
    }
    if (stop.stop_requested()) return Failure{Cause::cancelled, {}};
    return output.commit();
}

std::optional<Failure> writePdf(const std::vector<std::filesystem::path>& pageImages,
                                const std::filesystem::path& out, std::stop_token stop) {
    PdfSection section;
    for (const std::filesystem::path& image : pageImages) section.pages.push_back({image, {}, {}});
    PdfDocument document;
    document.sections.push_back(std::move(section));
    return writePdf(document, out, std::move(stop));
}

}  // namespace pagiro
