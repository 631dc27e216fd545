/*
 * Serves a vector of Section to Qt views as a flat table, with one row per section and one column
 * per entry of sectionColumns(). setSections replaces the whole vector inside a model reset, so
 * views drop every index and read rows afresh. For display, data asks the column's text function;
 * other roles go to cellColour.
 */
#include "app/qt/section_model.h"

#include "app/qt/list_look.h"
#include "app/qt/qt_text.h"
#include "app/qt/section_columns.h"

namespace pagiro {

namespace {
int sectionColumnCount() { return static_cast<int>(sectionColumns().size()); }
}  // namespace

void SectionModel::setSections(std::vector<Section> sections) {
    beginResetModel();
    sections_ = std::move(sections);
    endResetModel();
}

int SectionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(sections_.size());
}

int SectionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : sectionColumnCount();
}

QVariant SectionModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::DisplayRole) {
        // The ordinal passed is row + 1, so the first row shows "1" in the NO. column.
        return toQString(sectionColumns()[static_cast<std::size_t>(index.column())].text(sections_[row], row + 1));
    }
    return cellColour(role, sectionTextColour);
}

QVariant SectionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= sectionColumnCount()) return {};
    if (role == Qt::DisplayRole) return toQString(sectionColumns()[static_cast<std::size_t>(section)].title);
    if (role == Qt::TextAlignmentRole) return headerAlignment();
    return {};
}

}  // namespace pagiro
