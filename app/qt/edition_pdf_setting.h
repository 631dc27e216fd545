#pragma once
// Whether a whole edition also becomes one PDF of the whole paper: on unless
// the user turned it off ("整期 PDF"), remembered.

#include <QSettings>

namespace pagiro {

inline constexpr const char* editionPdfKey = "editionPdf";

inline bool chooseEditionPdf(const QSettings& remembered) { return remembered.value(editionPdfKey, true).toBool(); }
inline void rememberEditionPdf(QSettings& remembered, bool on) { remembered.setValue(editionPdfKey, on); }

}  // namespace pagiro
