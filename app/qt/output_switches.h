#pragma once
// What a download makes besides the page images, each on unless the user
// turned it off, remembered: the whole paper's PDF of a whole edition
// ("整期 PDF") and each page's recognised text ("识别文字").

#include <QSettings>

namespace pagiro {

struct OutputSwitch {
    const char* key;
    bool chosen(const QSettings& remembered) const { return remembered.value(key, true).toBool(); }
    void remember(QSettings& remembered, bool on) const { remembered.setValue(key, on); }
};

inline constexpr OutputSwitch editionPdfSwitch{"editionPdf"};
inline constexpr OutputSwitch recogniseTextSwitch{"recogniseText"};

}  // namespace pagiro
