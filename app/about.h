#pragma once
// What the window's "关于" says beside its title: the version, the licence,
// the libraries the programs run with and the language data recognition
// reads. One version for everything: the build's.

#include <string>
#include <string_view>

#include "text/language_data.h"

namespace pagiro {

// The libraries linked, each with the version that answers at run time
// ("libcurl 7.88.1、ICU 72.1、…"); tesseract's is the one the recognising
// program was built with.
std::string libraryVersions();

// Lines for "关于". toolkit: the window's own library and its version
// ("Qt 6.4.2"), which this Qt-free part cannot ask.
std::string aboutText(std::string_view version, std::string_view toolkit, const LanguageData& data);

}  // namespace pagiro
