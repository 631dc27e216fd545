#include "text/tesseract_reader.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/text.h"
#include "pages/page_resolution.h"
#include "pages/read_only_file.h"
#include "text/chinese_punctuation.h"
#include "text/giving_way.h"
#include "text/stacked_columns.h"

namespace pagiro {
namespace {

// Below this median character size (pixels) the page is read at twice its size.
constexpr int smallPrint = 18;
// A block read with less confidence than this is tried again as vertical
// text; a line, alone.
constexpr float doubtful = 75;
// Text found beside what was read is kept when read with this confidence.
constexpr float believable = 60;
// A block read with less is dropped: tesseract's reading of a rule, a
// picture's edge, a speck.
constexpr float noise = 30;
// At most this many areas of a page are read again.
constexpr std::size_t maxAreas = 32;
// The most pixels a page may have to be read, and to be read at twice its
// size: what tesseract holds grows with them (175 MB at the peak for 10
// million, 3.7 GB for a blank page of 900 million), and a site may serve a
// page of any size.
constexpr std::int64_t largestPage = 16'000'000;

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

// The lines' confidence as their text's: each word weighed by its characters.
float confidenceOf(std::span<const TextLine> lines) {
    float total = 0;
    std::size_t characters = 0;
    for (const TextLine& line : lines) {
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

// The median height of the words read (their width in vertical lines: the
// size of a character either way), 0 when there are none. Words, not lines:
// tesseract gives a line's odd word a box two lines high.
int medianCharacterSize(const std::vector<Reading>& found) {
    std::vector<int> sizes;
    for (const Reading& reading : found) {
        for (const TextLine& line : reading.block.lines) {
            for (const TextWord& word : line.words) {
                // Not what tesseract took for text without believing it: the
                // strokes of a rule or a picture's edge.
                if (word.confidence >= noise) sizes.push_back(line.vertical ? word.box.width : word.box.height);
            }
        }
    }
    if (sizes.empty()) return 0;
    std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
    return sizes[sizes.size() / 2];
}

// Where the page has ink that no line read took: what the layout passed
// over, as it does a vertical headline beside the body text, or a column of
// body text it took for a rule. In the pixels of the image read (scaled).
std::vector<TextBox> unreadInk(tesseract::TessBaseAPI& api, const std::vector<Reading>& found, int scale,
                               int characterSize) {
    std::vector<TextBox> areas;
    OwnedPix ink(api.GetThresholdedImage());
    if (!ink) return areas;
    // Each line read goes whole, with a margin: a word's box may leave a
    // stroke of its characters outside.
    const int size = std::max(smallPrint, characterSize) * scale;
    for (const Reading& reading : found) {
        for (const TextLine& line : reading.block.lines) {
            const TextBox area = boxAround(line);
            const int margin = size / 4;
            const std::unique_ptr<Box, BoxFree> box(boxCreate(area.left * scale - margin, area.top * scale - margin,
                                                               area.width * scale + 2 * margin,
                                                               area.height * scale + 2 * margin));
            pixClearInRect(ink.get(), box.get());
        }
    }
    // Characters of a column join; columns side by side, and what is left
    // of lines above each other, stay apart.
    OwnedPix joined(pixCloseBrick(nullptr, ink.get(), std::max(3, size / 3) | 1, (size * 3 / 4) | 1));
    if (!joined) return areas;
    const std::unique_ptr<Boxa, BoxaFree> regions(pixConnCompBB(joined.get(), 8));
    if (!regions) return areas;
    for (int i = 0; i < boxaGetCount(regions.get()) && areas.size() < maxAreas; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(regions.get(), i, &x, &y, &w, &h);
        // At least two characters, either way.
        if (std::max(w, h) < size * 3 / 2 || std::min(w, h) < size / 2) continue;
        areas.push_back({x, y, w, h});
    }
    return areas;
}

// Whether tesseract read what api holds. It gives way before it starts too:
// tesseract lays the page out without calling back.
bool recognised(tesseract::TessBaseAPI& api, tesseract::ETEXT_DESC& monitor) {
    giveWayWhileBusy(monitor.cancel_this, 0);
    return api.Recognize(&monitor) == 0;
}

// The line read again alone, in its own band (bandOf), as high as the
// block's print (size) at most, with a margin under a line's spacing; the
// words found there stand in that band, whatever boxes tesseract gives them.
// Nothing when tesseract reads nothing there.
std::optional<TextLine> readLineAgain(tesseract::TessBaseAPI& api, tesseract::ETEXT_DESC& monitor, const TextLine& line,
                                      int size, int scale, int width, int height) {
    TextBox band = bandOf(line);
    band.height = std::min(band.height, size);
    const int left = std::max(0, (band.left - band.height / 2) * scale);
    const int top = std::max(0, (band.top - band.height / 4) * scale);
    const int right = std::min(width, (band.left + band.width + band.height / 2) * scale);
    const int bottom = std::min(height, (band.top + band.height + band.height / 4) * scale);
    if (right <= left || bottom <= top) return std::nullopt;
    api.SetRectangle(left, top, right - left, bottom - top);
    if (!recognised(api, monitor)) return std::nullopt;
    TextLine again;
    for (Reading& part : readings(api, scale, false)) {
        for (TextLine& piece : part.block.lines) {
            for (TextWord& word : piece.words) {
                word.box.top = band.top;
                word.box.height = band.height;
                // A sliver at the rectangle's end is where tesseract put a
                // last character it could not place: right after the word
                // before, a character wide.
                const int count = int(characters(word.text).size());
                if (!again.words.empty() && word.box.width * 4 < band.height * count) {
                    const TextBox& before = again.words.back().box;
                    word.box.left = before.left + before.width;
                    word.box.width = band.height * count;
                }
                again.words.push_back(std::move(word));
            }
        }
    }
    if (again.words.empty()) return std::nullopt;
    return again;
}

// A line read with next to no confidence that stands for the most part on
// another, better read line of its block is part of that line's print read
// twice (the tops of a headline's characters taken for a line of their
// own): it goes. A reader would take the two for one line and mix them.
void dropEchoes(TextBlock& block) {
    const auto overlap = [](int start, int length, int otherStart, int otherLength) {
        return std::max(0, std::min(start + length, otherStart + otherLength) - std::max(start, otherStart));
    };
    const std::size_t count = block.lines.size();
    std::vector<float> confidence(count, 0);
    std::vector<TextBox> bands(count);
    for (std::size_t i = 0; i < count; ++i) {
        const TextLine& line = block.lines[i];
        if (line.vertical || line.words.empty()) continue;
        confidence[i] = confidenceOf({&line, 1});
        bands[i] = bandOf(line);
    }
    std::vector<TextLine> kept;
    for (std::size_t i = 0; i < count; ++i) {
        bool echo = false;
        if (!block.lines[i].vertical && !block.lines[i].words.empty() && confidence[i] < noise) {
            const TextBox& band = bands[i];
            for (std::size_t j = 0; j < count && !echo; ++j) {
                // Vertical lines and lines without words have no confidence.
                if (j == i || confidence[j] < believable) continue;
                echo = overlap(band.top, band.height, bands[j].top, bands[j].height) * 2 > band.height &&
                       overlap(band.left, band.width, bands[j].left, bands[j].width) * 2 > band.width;
            }
        }
        if (!echo) kept.push_back(std::move(block.lines[i]));
    }
    block.lines = std::move(kept);
}

std::unique_ptr<tesseract::TessBaseAPI> newReader(const std::filesystem::path& tessdata, const char* language,
                                                  tesseract::PageSegMode mode) {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(tessdata.c_str(), language, tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
    api->SetPageSegMode(mode);
    return api;
}

}  // namespace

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
    // There, yet tesseract cannot load it: cut short or overwritten.
    if (!horizontal_) return Failure{Cause::textDataDamaged, utf8FromPath(tessdata_ / "chi_sim.traineddata")};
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
    // Its size from its header, before a pixel is decoded.
    l_int32 format = 0, width = 0, height = 0, bits = 0, samples = 0, mapped = 0;
    if (pixReadHeader(image.c_str(), &format, &width, &height, &bits, &samples, &mapped) != 0 || width <= 0 ||
        height <= 0) {
        return Failure{Cause::notAnImage, name};
    }
    const std::int64_t pixels = std::int64_t{width} * height;
    if (pixels > largestPage) {
        return Failure{Cause::tooLarge, name + "：" + std::to_string(width) + " x " + std::to_string(height) +
                                            " 像素，文字识别至多 " + std::to_string(largestPage / 1'000'000) +
                                            " 百万像素"};
    }
    OwnedPix pix(pixRead(image.c_str()));
    if (!pix) return Failure{Cause::notAnImage, name};
    // The page laid out at the size it is printed, as its image states it (or
    // the default when it does not): without a resolution tesseract lays it
    // out as if at 70 dpi, where columns a thin rule apart are one line and a
    // caption beside a column is read as the end of its line, characters at
    // the rule lost.
    const int resolution = pageDpi(pixGetXRes(pix.get()));
    pixSetResolution(pix.get(), resolution, resolution);

    // Between words the reading gives way to others who want the machine,
    // ten seconds a page at most.
    GivingWay givingWay(std::chrono::seconds(10));
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &giveWayWhileBusy;
    monitor.cancel_this = &givingWay;
    tesseract::TessBaseAPI& api = *horizontal_;
    api.SetImage(pix.get());
    if (!recognised(api, monitor)) return Failure{Cause::textNotRead, name};
    std::vector<Reading> found = readings(api, 1, false);
    int scale = 1;
    // Small print is read again at twice its size, which tesseract reads
    // far better; the first reading is what tells the print's size.
    const int characterSize = medianCharacterSize(found);
    if (characterSize > 0 && characterSize < smallPrint && 4 * pixels <= largestPage) {
        OwnedPix larger(pixScale(pix.get(), 2.0f, 2.0f));
        if (larger) {
            // As large print, not as finer print, which tesseract drops as noise.
            pixSetResolution(larger.get(), resolution, resolution);
            pix = std::move(larger);
            scale = 2;
            api.SetImage(pix.get());
            if (!recognised(api, monitor)) return Failure{Cause::textNotRead, name};
            found = readings(api, scale, false);
        }
    }
    const std::vector<TextBox> unread = unreadInk(api, found, scale, characterSize);

    tesseract::TessBaseAPI* vertical = verticalReader();
    if (vertical) vertical->SetImage(pix.get());
    // An area read again as one block, its lines as one block.
    // Room for a column of two characters, at least.
    const int size = std::max(characterSize, smallPrint / 2) * scale;
    const auto readAgain = [&](tesseract::TessBaseAPI& reader, const TextBox& area, bool allVertical) {
        TextBlock block;
        // With a margin: tesseract reads a column poorly when its ink
        // touches the edge.
        const int margin = size / 2;
        const int left = std::max(0, area.left - margin);
        const int top = std::max(0, area.top - margin);
        reader.SetRectangle(left, top, std::min(int(pixGetWidth(pix.get())), area.left + area.width + margin) - left,
                            std::min(int(pixGetHeight(pix.get())), area.top + area.height + margin) - top);
        if (!recognised(reader, monitor)) return block;
        for (Reading& part : readings(reader, scale, allVertical)) {
            for (TextLine& line : part.block.lines) block.lines.push_back(std::move(line));
        }
        return block;
    };
    const auto columnShaped = [size](const TextBox& box) { return box.width >= size / 2 && box.height >= 2 * size; };
    for (Reading& reading : found) {
        const float confidence = confidenceOf(reading.block.lines);
        if (!vertical || confidence >= doubtful || !columnShaped(reading.box)) continue;
        TextBlock again = readAgain(*vertical, reading.box, true);
        const float againConfidence = confidenceOf(again.lines);
        if (againConfidence >= believable && againConfidence > confidence) reading.block = std::move(again);
    }
    // A line read doubtfully is read again by itself: in the page's layout
    // tesseract now and then cuts a line's image badly and reads it as
    // characters it barely believes. The better reading is kept if it is
    // believable: read alone, what tesseract took for a line of its own (the
    // tops of a headline's characters) reads as more of the same noise.
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    for (Reading& reading : found) {
        const int print = printSizeOf(reading.block);
        for (TextLine& line : reading.block.lines) {
            if (line.vertical || line.words.empty()) continue;
            const float confidence = confidenceOf({&line, 1});
            if (confidence >= doubtful) continue;
            std::optional<TextLine> again =
                readLineAgain(api, monitor, line, print, scale, int(pixGetWidth(pix.get())), int(pixGetHeight(pix.get())));
            const float againConfidence = again ? confidenceOf({&*again, 1}) : 0;
            if (againConfidence >= believable && againConfidence > confidence) line = std::move(*again);
        }
        dropEchoes(reading.block);
    }
    api.SetPageSegMode(tesseract::PSM_AUTO);
    // Ink no line took is read both ways where it could be a column; the
    // better reading is kept if it is believable.
    for (const TextBox& area : unread) {
        TextBlock block = readAgain(api, area, false);
        if (vertical && area.height >= area.width && columnShaped(area)) {
            // By the confidence of all its characters together: read across
            // the wrong way, a column gives a few characters read surely.
            TextBlock column = readAgain(*vertical, area, true);
            const auto weight = [](const TextBlock& read) {
                return confidenceOf(read.lines) * float(characters(plainText(PageText{{read}})).size());
            };
            if (confidenceOf(column.lines) >= believable && weight(column) > weight(block)) block = std::move(column);
        }
        if (confidenceOf(block.lines) >= believable) found.push_back({std::move(block), area});
    }
    api.Clear();
    if (vertical) vertical->Clear();
    // What is left read with next to no confidence is the page's noise.
    for (Reading& reading : found) {
        if (confidenceOf(reading.block.lines) < noise) continue;
        for (TextLine& line : reading.block.lines) widenPunctuation(line);
        text.blocks.push_back(std::move(reading.block));
    }
    joinStackedColumns(text);
    return std::nullopt;
}

}  // namespace pagiro
