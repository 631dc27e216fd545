#include "text/tesseract_reader.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "pages/read_only_file.h"

namespace pagiro {
namespace {

// Below this median line height (pixels) the page is read at twice its size.
constexpr int smallPrint = 18;
// A block read with less confidence than this is tried again as vertical text.
constexpr float doubtful = 75;
// A column found beside the text is kept when read with this confidence.
constexpr float believable = 60;
// At most this many columns a page are looked for beside the text.
constexpr std::size_t maxColumns = 32;

struct PixFree {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using OwnedPix = std::unique_ptr<Pix, PixFree>;

struct BoxaFree {
    void operator()(Boxa* boxa) const { boxaDestroy(&boxa); }
};

struct BoxFree {
    void operator()(Box* box) const { boxDestroy(&box); }
};

struct TextFree {
    void operator()(char* text) const { delete[] text; }
};

struct Reading {
    TextBlock block;
    TextBox box;  // where the block stands, in the image read
};

// The block's confidence as its text's: each word weighed by its characters.
float confidenceOf(const TextBlock& block) {
    float total = 0;
    std::size_t characters = 0;
    for (const TextLine& line : block.lines) {
        for (const TextWord& word : line.words) {
            const auto count = std::size_t(std::count_if(word.text.begin(), word.text.end(),
                                                         [](char c) { return (c & 0xC0) != 0x80; }));
            total += word.confidence * float(count);
            characters += count;
        }
    }
    return characters == 0 ? 0 : total / float(characters);
}

TextBox scaledBack(int left, int top, int right, int bottom, int scale) {
    return {left / scale, top / scale, std::max(1, (right - left) / scale), std::max(1, (bottom - top) / scale)};
}

// What the api recognised last, block by block, boxes in the original
// image's pixels.
std::vector<Reading> readings(tesseract::TessBaseAPI& api, int scale, bool allVertical) {
    std::vector<Reading> found;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return found;
    do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (found.empty() || it->IsAtBeginningOf(tesseract::RIL_BLOCK)) {
            Reading& reading = found.emplace_back();
            int l = 0, t = 0, r = 0, b = 0;
            it->BoundingBox(tesseract::RIL_BLOCK, &l, &t, &r, &b);
            reading.box = {l, t, r - l, b - t};
        }
        Reading& reading = found.back();
        if (reading.block.lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            tesseract::Orientation orientation{};
            tesseract::WritingDirection direction{};
            tesseract::TextlineOrder order{};
            float deskew = 0;
            it->Orientation(&orientation, &direction, &order, &deskew);
            reading.block.lines.push_back({{}, allVertical || direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM});
        }
        const std::unique_ptr<char[], TextFree> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
        std::string word = utf8 ? utf8.get() : "";
        std::erase_if(word, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
        if (word.empty()) continue;
        int l = 0, t = 0, r = 0, b = 0;
        it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b);
        const float confidence = it->Confidence(tesseract::RIL_WORD);
        reading.block.lines.back().words.push_back({std::move(word), scaledBack(l, t, r, b, scale), confidence});
    } while (it->Next(tesseract::RIL_WORD));
    for (Reading& reading : found) {
        std::erase_if(reading.block.lines, [](const TextLine& line) { return line.words.empty(); });
    }
    return found;
}

// The median height of the page's lines of text (their width when
// vertical: the size of a character either way), 0 when it has none.
int medianLineSize(tesseract::TessBaseAPI& api) {
    std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
    std::vector<int> sizes;
    if (it) {
        do {
            int l = 0, t = 0, r = 0, b = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b)) sizes.push_back(std::min(r - l, b - t));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    if (sizes.empty()) return 0;
    std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
    return sizes[sizes.size() / 2];
}

// Where the page has ink that no word took, standing as a column does: what
// the layout passed over, as it does a vertical headline beside the body
// text. In the pixels of the image read (scaled).
std::vector<TextBox> uncoveredColumns(tesseract::TessBaseAPI& api, const std::vector<Reading>& found, int scale,
                                      int lineSize) {
    std::vector<TextBox> columns;
    OwnedPix ink(api.GetThresholdedImage());
    if (!ink) return columns;
    for (const Reading& reading : found) {
        for (const TextLine& line : reading.block.lines) {
            for (const TextWord& word : line.words) {
                const std::unique_ptr<Box, BoxFree> box(boxCreate(word.box.left * scale, word.box.top * scale,
                                                                   word.box.width * scale, word.box.height * scale));
                pixClearInRect(ink.get(), box.get());
            }
        }
    }
    // Characters of a column join; columns side by side stay apart.
    const int size = std::max(smallPrint, lineSize) * scale;
    OwnedPix joined(pixCloseBrick(nullptr, ink.get(), std::max(3, size / 3) | 1, (size * 3 / 2) | 1));
    if (!joined) return columns;
    const std::unique_ptr<Boxa, BoxaFree> regions(pixConnCompBB(joined.get(), 8));
    if (!regions) return columns;
    for (int i = 0; i < boxaGetCount(regions.get()) && columns.size() < maxColumns; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(regions.get(), i, &x, &y, &w, &h);
        // At least two characters high, about one wide.
        if (h < 2 * w || h < size * 3 / 2 || w < size / 3) continue;
        // With a margin: tesseract reads a column poorly when its ink touches the edge.
        const int margin = size / 2;
        const int left = std::max(0, x - margin);
        const int top = std::max(0, y - margin);
        columns.push_back({left, top, std::min(int(pixGetWidth(ink.get())), x + w + margin) - left,
                           std::min(int(pixGetHeight(ink.get())), y + h + margin) - top});
    }
    return columns;
}

std::unique_ptr<tesseract::TessBaseAPI> newReader(const std::filesystem::path& tessdata, const char* language,
                                                  tesseract::PageSegMode mode) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(tessdata.c_str(), language, tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
    api->SetPageSegMode(mode);
    // Chinese is written without spaces; left on, tesseract would insert them.
    api->SetVariable("preserve_interword_spaces", "1");
    return api;
}

}  // namespace

std::filesystem::path tessdataFolder() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return pathFromUtf8(prefix);
    return "/usr/share/tesseract-ocr/5/tessdata";
}

TesseractReader::TesseractReader(std::filesystem::path tessdata) : tessdata_(std::move(tessdata)) {}

TesseractReader::~TesseractReader() = default;

std::optional<Failure> TesseractReader::loadHorizontal() {
    if (horizontal_) return std::nullopt;
    std::error_code error;
    // Looked for before tesseract is asked: without the file it would only
    // say so on standard error.
    if (!std::filesystem::is_regular_file(tessdata_ / "chi_sim.traineddata", error)) {
        return Failure{Cause::noTextData, {}};
    }
    // The horizontal model alone: with the vertical one beside it, the
    // layout takes lines of small print, their characters standing in a
    // grid, for columns.
    horizontal_ = newReader(tessdata_, "chi_sim", tesseract::PSM_AUTO);
    if (!horizontal_) return Failure{Cause::noTextData, {}};
    return std::nullopt;
}

tesseract::TessBaseAPI* TesseractReader::verticalReader() {
    if (!verticalTried_) {
        verticalTried_ = true;
        std::error_code error;
        if (std::filesystem::is_regular_file(tessdata_ / "chi_sim_vert.traineddata", error)) {
            vertical_ = newReader(tessdata_, "chi_sim_vert", tesseract::PSM_SINGLE_BLOCK_VERT_TEXT);
        }
    }
    return vertical_.get();
}

std::optional<Failure> TesseractReader::read(const std::filesystem::path& image, PageText& text) {
    text = {};
    const std::string name = utf8FromPath(image);
    if (auto failure = loadHorizontal()) return failure;
    {
        ReadOnlyFile file;
        if (auto failure = openReadOnly(image, name, file)) return failure;
    }
    OwnedPix pix(pixRead(image.c_str()));
    if (!pix) return Failure{Cause::notAnImage, name};
    // Every page is taken as a scan's 300 dpi, the resolution tesseract reads
    // best at: a page image's own says nothing of the paper (a screen's 72,
    // or none), and a page scaled up must not pass for finer print, which
    // tesseract then drops as noise.
    pixSetResolution(pix.get(), 300, 300);

    tesseract::TessBaseAPI& api = *horizontal_;
    api.SetImage(pix.get());
    int scale = 1;
    const int lineSize = medianLineSize(api);
    if (lineSize > 0 && lineSize < smallPrint) {
        OwnedPix larger(pixScale(pix.get(), 2.0f, 2.0f));
        if (larger) {
            pixSetResolution(larger.get(), 300, 300);
            pix = std::move(larger);
            scale = 2;
            api.SetImage(pix.get());
        }
    }
    if (api.Recognize(nullptr) != 0) return Failure{Cause::textNotRead, name};
    std::vector<Reading> found = readings(api, scale, false);
    const std::vector<TextBox> columns = uncoveredColumns(api, found, scale, lineSize);
    api.Clear();

    tesseract::TessBaseAPI* vertical = verticalReader();
    if (vertical) vertical->SetImage(pix.get());
    // The area read again as one vertical block, its lines as one block.
    const auto readVertically = [&](const TextBox& area) {
        TextBlock block;
        vertical->SetRectangle(area.left, area.top, area.width, area.height);
        if (vertical->Recognize(nullptr) != 0) return block;
        for (Reading& part : readings(*vertical, scale, true)) {
            for (TextLine& line : part.block.lines) block.lines.push_back(std::move(line));
        }
        return block;
    };
    for (Reading& reading : found) {
        const float confidence = confidenceOf(reading.block);
        if (!vertical || confidence >= doubtful) continue;
        TextBlock again = readVertically(reading.box);
        if (!again.lines.empty() && confidenceOf(again) > confidence) reading.block = std::move(again);
    }
    for (const TextBox& column : columns) {
        if (!vertical) break;
        TextBlock block = readVertically(column);
        if (!block.lines.empty() && confidenceOf(block) >= believable) found.push_back({std::move(block), column});
    }
    if (vertical) vertical->Clear();
    for (Reading& reading : found) {
        if (!reading.block.lines.empty()) text.blocks.push_back(std::move(reading.block));
    }
    return std::nullopt;
}

}  // namespace pagiro
