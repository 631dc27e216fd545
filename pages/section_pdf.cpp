#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <exception>
#include <memory>
#include <string>

#include "base/file_system.h"
#include "pages/decoded_png.h"
#include "pages/owned_tmp_file.h"
#include "pages/page_image.h"
#include "pages/png_chunks.h"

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
        std::string data = part_ == Part::compressedAsIs ? imageData() : decodedPart();
        pipeline->write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        pipeline->finish();
    }

private:
    std::string imageData() {
        std::string data;
        if (auto failure = readImageData(file_, chunks_, data)) trouble_.raise(std::move(*failure));
        return data;
    }

    // The lossless way for a page the PDF cannot take as it is: its pixels,
    // with Flate of our own.
    std::string decodedPart() {
        DecodedPng image = decodePng(file_);
        if (image.failure) trouble_.raise(std::move(*image.failure));
        const int channels = part_ == Part::colour ? 3 : 1;
        const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
        std::string samples(pixels * std::size_t(channels), '\0');
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* const pixel = image.rgba.data() + i * 4;
            if (part_ == Part::colour) {
                samples.replace(i * 3, 3, reinterpret_cast<const char*>(pixel), 3);
            } else {
                samples[i] = static_cast<char>(pixel[3]);
            }
        }
        image.rgba = {};
        uLongf length = compressBound(static_cast<uLong>(samples.size()));
        std::string compressed(length, '\0');
        if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &length,
                      reinterpret_cast<const Bytef*>(samples.data()), static_cast<uLong>(samples.size()), 1) != Z_OK) {
            trouble_.raise(Failure{Cause::diskError, utf8FromPath(file_) + ": out of memory"});
        }
        compressed.resize(length);
        return compressed;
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

// A page the image's size at 72 dpi, the image filling it.
void addPage(QPDF& pdf, const std::filesystem::path& file, Trouble& trouble, const std::stop_token& stop) {
    PngChunks chunks;
    if (auto failure = readPngChunks(file, chunks)) trouble.raise(std::move(*failure));
    Handle image;
    if (chunks.embeddable()) {
        image = imageStream(pdf, file, chunks, PageImageData::Part::compressedAsIs, trouble, stop);
    } else {
        image = imageStream(pdf, file, chunks, PageImageData::Part::colour, trouble, stop);
        const bool alpha = chunks.transparency || chunks.colourType == 4 || chunks.colourType == 6;
        if (alpha) {
            image.getDict().replaceKey(
                "/SMask", imageStream(pdf, file, chunks, PageImageData::Part::alpha, trouble, stop));
        }
    }
    const std::string width = std::to_string(chunks.width);
    const std::string height = std::to_string(chunks.height);
    const Handle contents = pdf.newStream("q " + width + " 0 0 " + height + " 0 0 cm /Page Do Q");
    const Handle page = pdf.makeIndirectObject(Handle::newDictionary({
        {"/Type", name("/Page")},
        {"/MediaBox", Handle::newArray({Handle::newInteger(0), Handle::newInteger(0),
                                        Handle::newInteger(chunks.width), Handle::newInteger(chunks.height)})},
        {"/Resources", Handle::newDictionary({{"/XObject", Handle::newDictionary({{"/Page", image}})}})},
        {"/Contents", contents},
    }));
    QPDFPageDocumentHelper(pdf).addPage(page, false);
}

}  // namespace

std::optional<Failure> writePdf(const std::vector<std::filesystem::path>& pageImages,
                                const std::filesystem::path& out, std::stop_token stop) {
    const std::string outName = utf8FromPath(out);
    if (pageImages.empty()) return Failure{Cause::badContent, outName + ": no pages"};
    OwnedTmpFile output(out, stop);
    if (auto failure = output.open()) return failure;

    Trouble trouble;
    try {
        QPDF pdf;
        pdf.emptyPDF();
        for (const std::filesystem::path& file : pageImages) {
            if (stop.stop_requested()) return Failure{Cause::cancelled, {}};
            addPage(pdf, file, trouble, stop);
        }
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

}  // namespace pagiro
