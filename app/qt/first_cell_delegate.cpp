/*
 * Strips the selected and focus states from every column but the first before the cell is drawn.
 */
#include "app/qt/first_cell_delegate.h"

namespace pagiro {

void FirstCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() != 0) option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
}

}  // namespace pagiro
