/*
 * Keeps the whole text apart from what QLabel shows. It re-cuts that text to the current width on
 * every new text and on every resize.
 */
#include "app/qt/elided_label.h"

#include <QFontMetrics>

namespace pagiro {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Its width is what the layout gives it (by stretch), never its text's.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
    // An unchanged text skips resetting the tooltip and eliding again.
    if (text == full_) return;
    full_ = text;
    setToolTip(text);
    elide();
}

// A zero minimum width lets the layout shrink the label to nothing; the height stays QLabel's.
QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_) + 2 * margin() + 2 * frameWidth(), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // On a tiny label the room can go negative, so it is clamped to 0 before elidedText is called.
    const int room = contentsRect().width() - 2 * margin();
    QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(room, 0)));
}

}  // namespace pagiro
