/*
 * Paints a progress cell in three layers: the style draws the background and selection with the
 * text taken out, a green bar sized from the percentage role goes over that, and the text is drawn
 * last so the bar never hides it.
 */
#include "app/qt/progress_delegate.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>

#include "app/qt/task_model.h"

namespace pagiro {

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QString text = cell.text;
    // Cleared so the style paints only the background and selection; the saved text is drawn by
    // hand above the bar.
    cell.text.clear();
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const QVariant value = index.data(TaskModel::percentRole);
    // A missing value counts as 0 and any other is clamped to 0–100, so a percentage of 0 draws no
    // bar.
    const double percent = value.isValid() ? std::clamp(value.toDouble(), 0.0, 100.0) : 0.0;
    if (percent > 0) {
        QRect bar = cell.rect.adjusted(2, 2, -2, -2);
        // Rounded to the nearest pixel: for a 204-pixel cell the bar has 200 pixels, and 37.4 % of
        // it is 74.8, drawn as 75.
        bar.setWidth(static_cast<int>(bar.width() * percent / 100.0 + 0.5));
        painter->fillRect(bar, QColor(170, 225, 170));
    }

    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    // The colour group the style itself paints the cell with.
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (cell.state & QStyle::State_Active) ? QPalette::Active
                                                                             : QPalette::Inactive;
    const bool selected = cell.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textArea, static_cast<int>(cell.displayAlignment),
                      cell.fontMetrics.elidedText(text, cell.textElideMode, textArea.width()));
    painter->restore();
}

}  // namespace pagiro
