#pragma once
// Paints the progress column as a bar behind the cell's own text. The bar's
// length is the model's percentage (TaskModel::percentRole), never read back
// from the text.

#include <QStyledItemDelegate>

namespace pagiro {

class ProgressDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace pagiro
