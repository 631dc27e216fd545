#pragma once
// Recognising a page with tesseract's library in this process: the Chinese
// model, a block it reads with low confidence read again as vertical text,
// a page of small print scaled up first. Only the recognising program links
// it; everything else asks that program.

#include <filesystem>
#include <memory>
#include <optional>

#include "base/failure.h"
#include "pages/page_text.h"
#include "text/language_data.h"  // tessdataFolder, which the recognising program reads

namespace tesseract {
class TessBaseAPI;
}

namespace pagiro {

class TesseractReader {
public:
    explicit TesseractReader(std::filesystem::path tessdata);
    ~TesseractReader();
    TesseractReader(const TesseractReader&) = delete;
    TesseractReader& operator=(const TesseractReader&) = delete;

    // noTextData while the Chinese language data is not installed,
    // textDataDamaged when it is but cannot be loaded,
    // notAnImage for a file that is not an image, textNotRead when
    // tesseract cannot read it.
    std::optional<Failure> read(const std::filesystem::path& image, PageText& text);

private:
    std::optional<Failure> loadHorizontal();
    tesseract::TessBaseAPI* verticalReader();

    std::filesystem::path tessdata_;
    std::unique_ptr<tesseract::TessBaseAPI> horizontal_;
    std::unique_ptr<tesseract::TessBaseAPI> vertical_;
    bool verticalTried_ = false;
};

}  // namespace pagiro
