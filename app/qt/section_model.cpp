#include "app/qt/section_model.h"

#include <array>

#include "app/list_cells.h"
#include "app/qt/list_look.h"
#include "app/qt/qt_text.h"

namespace pagiro {

namespace {
const std::array<const char*, sectionColumnCount> headers = {"NO.",  "grpi", "gcode",   "gname",
                                                             "gstart", "gend", "gtarget", "gmain"};
}

void SectionModel::setSections(std::vector<Section> sections) {
    beginResetModel();
    sections_ = std::move(sections);
    endResetModel();
}

int SectionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(sections_.size());
}

int SectionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(sectionColumnCount);
}

QVariant SectionModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole) {
        return toQString(sectionCells(sections_[row], row + 1)[static_cast<std::size_t>(index.column())]);
    }
    return cellColour(role, sectionTextColour);
}

QVariant SectionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(sectionColumnCount)) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(headers[static_cast<std::size_t>(section)]);
    if (role == Qt::TextAlignmentRole) return headerAlignment();
    return {};
}

}  // namespace pagiro
