#pragma once
// The section list: a copy of App::sections(), taken again whenever the
// program says the list changed, shown through sectionColumns().

#include <vector>

#include <QAbstractTableModel>

#include "catalogue/section.h"

namespace pagiro {

class SectionModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setSections(std::vector<Section> sections);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Section> sections_;
};

}  // namespace pagiro
