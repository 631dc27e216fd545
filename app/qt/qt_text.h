#pragma once
// Text crosses between the program (UTF-8 std::string, paths) and Qt
// (QString) here and nowhere else.

#include <filesystem>
#include <string>
#include <string_view>

#include <QString>

namespace pagiro {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString pathToQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.generic_u16string());
}

inline std::filesystem::path pathFromQString(const QString& path) { return path.toStdU16String(); }

inline std::string toUtf8(const QString& text) { return text.toStdString(); }

}  // namespace pagiro
