#pragma once
// The language data recognition reads (Debian: tesseract-ocr-chi-sim and
// tesseract-ocr-chi-sim-vert), looked for without starting tesseract, so that
// the programs can say it is missing before a run rather than fail each page.

#include <filesystem>
#include <string>

namespace pagiro {

// Where the language data is looked for: TESSDATA_PREFIX, as tesseract
// itself reads it, or the system's folder.
std::filesystem::path tessdataFolder();

struct LanguageData {
    std::filesystem::path folder;
    bool horizontal = false;  // chi_sim.traineddata: without it no page is read
    bool vertical = false;    // chi_sim_vert.traineddata: vertical lines are read with it
};

LanguageData findLanguageData(const std::filesystem::path& folder = tessdataFolder());

// What to install and that text is off meanwhile: said once, by the window or
// by pagiro-get.
std::string missingLanguageDataNotice(const LanguageData& data);

}  // namespace pagiro
