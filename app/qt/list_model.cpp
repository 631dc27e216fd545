/*
 * Stores rows of Text cells, each with a state-image index and an integer datum, and serves them
 * to a Qt view through the model roles, converting through the TextCodec only when data is asked
 * for. Changes go through setCell and setStateImage, which drop unchanged values and emit
 * dataChanged only for rows inside the range last given to setShownRows. appendRow, removeRowAt
 * and removeAll wrap their edits in the begin/end insert, remove and reset calls, so attached
 * views stay in step. Rows or columns outside the table are ignored on write and read as empty.
 */
#include "app/qt/list_model.h"

#include <QBrush>

namespace pagiro {

ListModel::ListModel(TextCodec& codec, ListLook look) : codec_(codec), look_(std::move(look)) {
    // A transparent pixmap the size of the first state image goes to rows without a valid image,
    // so every first cell keeps the same icon room.
    if (look_.stateImages) {
        noStateImage_ = QPixmap(look_.stateImages->front().size());
        noStateImage_.fill(Qt::transparent);
    }
}

// The model is a flat table: only the invisible root has rows or columns.
int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows(); }

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(look_.headers.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!hasRow(index.row()) || !hasColumn(index.column())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return codec_.toQString(row.cells[static_cast<std::size_t>(index.column())]);
        case Qt::DecorationRole:
            if (index.column() != 0 || !look_.stateImages) return {};
            // An index that is negative or too large gets the blank pixmap instead of indexing the
            // array; -1, the value of a fresh row, is one example.
            if (row.stateImage < 0 || row.stateImage >= static_cast<int>(look_.stateImages->size())) {
                return noStateImage_;
            }
            return (*look_.stateImages)[static_cast<std::size_t>(row.stateImage)];
        case Qt::ForegroundRole:
            return QBrush(look_.textColour);
        case Qt::BackgroundRole:
            return QBrush(Qt::white);
        default:
            return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || !hasColumn(section)) return {};
    if (role == Qt::DisplayRole) return look_.headers[section];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // Only the first column can be edited, and only when the look allows it. setData relies on
    // this same check.
    if (look_.firstColumnEditable && index.column() == 0) result |= Qt::ItemIsEditable;
    return result;
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The edited text is turned back into Text by the codec and stored through setCell, so it is
    // reported like any other change.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !hasRow(index.row())) return false;
    setCell(index.row(), index.column(), codec_.fromQString(value.toString()));
    return true;
}

int ListModel::appendRow(const Text& firstCell) {
    const int row = rows();
    beginInsertRows({}, row, row);
    Row added;
    // Every row gets one cell per header, so cells always index by column; all cells but the first
    // start empty.
    added.cells.resize(static_cast<std::size_t>(look_.headers.size()));
    added.cells.front() = firstCell;
    rows_.push_back(std::move(added));
    endInsertRows();
    return row;
}

void ListModel::removeRowAt(int row) {
    if (!hasRow(row)) return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void ListModel::removeAll() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

Text ListModel::cell(int row, int column) const {
    if (!hasRow(row) || !hasColumn(column)) return {};
    return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void ListModel::setCell(int row, int column, const Text& text) {
    if (!hasRow(row) || !hasColumn(column)) return;
    Text& target = rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
    // The refresh rewrites every row each second; most cells stay the same.
    if (target == text) return;
    target = text;
    // An off-screen row only stores its text; the view reads it through data() when that row is
    // scrolled into sight.
    if (row < firstShown_ || row > lastShown_) return;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed);
}

void ListModel::setStateImage(int row, int image) {
    if (!hasRow(row)) return;
    int& target = rows_[static_cast<std::size_t>(row)].stateImage;
    // Every negative index is stored as -1, so setting -3 on a row that already holds -1 counts as
    // no change.
    const int shown = image < 0 ? -1 : image;
    if (target == shown) return;
    target = shown;
    if (row < firstShown_ || row > lastShown_) return;
    const QModelIndex changed = index(row, 0);
    // Only the decoration role is named, so the view need not fetch the cell's text again.
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

int ListModel::stateImage(int row) const { return hasRow(row) ? rows_[static_cast<std::size_t>(row)].stateImage : -1; }

void ListModel::setItemData(int row, int data) {
    if (hasRow(row)) rows_[static_cast<std::size_t>(row)].data = data;
}

void ListModel::setShownRows(int first, int last) {
    // The bounds are not checked against the row count. With (0, -1) every row falls outside, so
    // no change is reported.
    firstShown_ = first;
    lastShown_ = last;
}

// A missing row reads as 0, the same value a freshly added row holds.
int ListModel::itemData(int row) const { return hasRow(row) ? rows_[static_cast<std::size_t>(row)].data : 0; }

}  // namespace pagiro
