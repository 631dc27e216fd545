/*
 * Lays out child controls at rectangles given in the tab control's coordinates; place records each
 * control, and arrange reruns on every resize and show.
 */
#include "app/qt/tab_page.h"

namespace pagiro {

TabPage::TabPage(QWidget& tabControl) : tabControl_(tabControl) {}

void TabPage::place(QWidget& control, const QRect& rect) {
    control.setParent(this);
    placed_.emplace_back(&control, rect);
    arrange();
}

void TabPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void TabPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    arrange();
}

void TabPage::arrange() {
    // Outside the tab control the offset is zero, so the rects apply unchanged.
    const QPoint origin = tabControl_.isAncestorOf(this) ? mapTo(&tabControl_, QPoint(0, 0)) : QPoint(0, 0);
    for (const auto& [control, rect] : placed_) control->setGeometry(rect.translated(-origin));
}

}  // namespace pagiro
