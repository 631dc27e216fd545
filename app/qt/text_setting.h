#pragma once
// Whether each page image's text is recognised ("识别文字"): on unless the
// user turned it off, remembered.

#include <QSettings>

namespace pagiro {

inline constexpr const char* recogniseTextKey = "recogniseText";

inline bool chooseRecogniseText(const QSettings& remembered) { return remembered.value(recogniseTextKey, true).toBool(); }
inline void rememberRecogniseText(QSettings& remembered, bool on) { remembered.setValue(recogniseTextKey, on); }

}  // namespace pagiro
