/*
 * Finds where tesseract's data lies and which of the two Chinese model files it holds, and words
 * the notice naming what to install.
 */
#include "text/language_data.h"

#include <cstdlib>
#include <system_error>

#include "base/file_system.h"

namespace pagiro {

std::filesystem::path tessdataFolder() {
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) return pathFromUtf8(prefix);
    return "/usr/share/tesseract-ocr/5/tessdata";
}

LanguageData findLanguageData(const std::filesystem::path& folder) {
    std::error_code error;
    LanguageData data{folder};
    // The error_code form turns a missing or unreadable folder into false instead of an exception.
    data.horizontal = std::filesystem::is_regular_file(folder / "chi_sim.traineddata", error);
    data.vertical = std::filesystem::is_regular_file(folder / "chi_sim_vert.traineddata", error);
    return data;
}

std::string missingLanguageDataNotice(const LanguageData& data) {
    return "没有找到中文文字识别的语言数据（" + utf8FromPath(data.folder / "chi_sim.traineddata") +
           "），页面文字不识别。安装后即可识别：sudo apt install tesseract-ocr-chi-sim tesseract-ocr-chi-sim-vert";
}

}  // namespace pagiro
