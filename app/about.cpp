/*
 * Builds the text of the "关于" panel. libraryVersions asks each linked library for its run-time
 * version and joins them with "、". aboutText adds the program version, the licence, the toolkit
 * and whether the Chinese recognition data is installed.
 */
#include "app/about.h"

// pcre2.h needs the code unit width defined before it is included; 8 selects the 8-bit API.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <cairo.h>
#include <curl/curl.h>
#include <pcre2.h>
#include <qpdf/QPDF.hh>
#include <spng.h>
#include <sqlite3.h>
#include <unicode/uversion.h>

#include <array>

#include "base/file_system.h"

namespace pagiro {

namespace {

std::string icuVersion() {
    UVersionInfo version;
    u_getVersion(version);
    std::array<char, U_MAX_VERSION_STRING_LENGTH> text{};
    u_versionToString(version, text.data());
    return text.data();
}

std::string pcre2Version() {
    // "10.42 2022-12-11": the number is enough.
    std::array<char, 64> text{};
    if (pcre2_config(PCRE2_CONFIG_VERSION, text.data()) < 0) return "?";
    const std::string whole = text.data();
    // Keeps everything before the first space, so "10.42 2022-12-11" becomes "10.42"; with no
    // space, npos keeps the whole string.
    return whole.substr(0, whole.find(' '));
}

}  // namespace

std::string libraryVersions() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    // tesseract's version is a literal the preprocessor joins to "、tesseract ", fixed at build
    // time.
    return "libcurl " + std::string(curl->version) + "、ICU " + icuVersion() + "、PCRE2 " + pcre2Version() +
           "、libspng " + spng_version_string() + "、cairo " + cairo_version_string() + "、qpdf " +
           QPDF::QPDFVersion() + "、SQLite " + sqlite3_libversion() + "、tesseract " PAGIRO_TESSERACT_VERSION;
}

std::string aboutText(std::string_view version, std::string_view toolkit, const LanguageData& data) {
    std::string text = "版本 " + std::string(version) + "\n";
    text += "许可：尚未选定开源许可，保留所有权利（见 /usr/share/doc/pagiro/copyright）\n";
    text += "程序库：" + std::string(toolkit) + "、" + libraryVersions() + "\n";
    text += "文字识别语言数据：";
    // The vertical data is only reported when the horizontal data is present; otherwise the line
    // names the packages to install.
    if (data.horizontal) {
        text += "chi_sim" + std::string(data.vertical ? "、chi_sim_vert" : "（没有竖排的 chi_sim_vert）") + "，在 " +
                utf8FromPath(data.folder);
    } else {
        text += "未安装（sudo apt install tesseract-ocr-chi-sim tesseract-ocr-chi-sim-vert）";
    }
    // The last line has no trailing newline.
    return text;
}

}  // namespace pagiro
