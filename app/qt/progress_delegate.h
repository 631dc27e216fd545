#pragma once
// Paints the progress column as a bar behind the cell's own text. The bar
// reads the percentage from the text; the text stays what the logic wrote.

#include <QStyledItemDelegate>

namespace pagiro {

class ProgressDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The number before "%" in a text such as "37.50%" or "100%"; 0 without one.
double percentShown(const QString& text);

}  // namespace pagiro
