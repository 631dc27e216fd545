#pragma once
// The rows of one list view: cells as system text, a state image and an item
// datum per row. Text turns into QString only for the rows being painted, and
// a changed cell is reported (and repainted alone) only while its row is on
// screen: the view fetches the others when it shows them. So a refresh of
// 10,000 tasks costs little more than storing the texts.

#include <array>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QPixmap>
#include <QStringList>

#include "app/qt/text_codec.h"
#include "web/text.h"

namespace pagiro {

struct ListLook {
    QStringList headers;
    QColor textColour;
    bool firstColumnEditable = false;
    // Null when the list has no state images.
    const std::array<QPixmap, 5>* stateImages = nullptr;
};

class ListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    ListModel(TextCodec& codec, ListLook look);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An in-place edit: changes the shown text only.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The list operations. Rows that do not exist are left alone; cell reads
    // outside the list give the empty text.
    int appendRow(const Text& firstCell);
    void removeRowAt(int row);
    void removeAll();
    int rows() const { return static_cast<int>(rows_.size()); }
    Text cell(int row, int column) const;
    void setCell(int row, int column, const Text& text);
    void setStateImage(int row, int image);
    int stateImage(int row) const;
    void setItemData(int row, int data);
    int itemData(int row) const;
    // The rows the view shows; (0, -1) for none.
    void setShownRows(int first, int last);

private:
    struct Row {
        std::vector<Text> cells;
        int stateImage = -1;
        int data = 0;
    };

    bool hasRow(int row) const { return row >= 0 && row < rows(); }
    bool hasColumn(int column) const { return column >= 0 && column < look_.headers.size(); }

    TextCodec& codec_;
    const ListLook look_;
    // Keeps the text clear of the state images even on rows without one.
    QPixmap noStateImage_;
    std::vector<Row> rows_;
    int firstShown_ = 0;
    int lastShown_ = -1;
};

}  // namespace pagiro
