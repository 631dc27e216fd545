#pragma once
// For a list without full-row selection: the selected row is highlighted in
// its first cell only.

#include <QStyledItemDelegate>

namespace pagiro {

class FirstCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace pagiro
