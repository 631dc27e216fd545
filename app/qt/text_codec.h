#pragma once
// The window's one crossing between system text (code page 936) and QString.
// Keeps one converter open: the lists convert on every paint.

#include <QString>

#include "web/gbk_converter.h"
#include "web/text.h"

namespace pagiro {

class TextCodec {
public:
    QString toQString(std::string_view text);
    Text fromQString(const QString& text);

private:
    GbkConverter converter_;
};

}  // namespace pagiro
