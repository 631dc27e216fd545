/*
 * Two list models for the archive page that keep what they are handed and derive every display
 * role from it. DayModel keeps a vector of thumbnails indexed like its entries. Its show()
 * replaces both in one reset, carrying over the pixmaps of files still listed, and showThumbnail()
 * fills in one row later as thumbnails arrive. HitModel keeps the hits and a flag for a trailing
 * "more" row. Its show() replaces everything, while append() removes that row and then adds the
 * next page, sending the matching remove and insert notifications.
 */
#include "app/qt/archive_models.h"

#include <map>

#include <QBrush>
#include <QFont>

#include "app/qt/qt_text.h"
#include "catalogue/shown_date.h"

namespace pagiro {

// Pixmaps are collected by file before the reset, so a row that moves still finds its own. When
// two rows show the same file, the first row's pixmap is kept, because emplace does not overwrite.
void DayModel::show(std::vector<DayEntry> entries) {
    std::map<std::filesystem::path, QPixmap> shown;
    for (std::size_t row = 0; row < entries_.size(); ++row) {
        if (entries_[row].file && !thumbnails_[row].isNull()) shown.emplace(*entries_[row].file, thumbnails_[row]);
    }
    beginResetModel();
    entries_ = std::move(entries);
    // The thumbnails vector is kept exactly as long as the entries vector, so any row that passes
    // entry() can index it; showThumbnail and data rely on this.
    thumbnails_.assign(entries_.size(), QPixmap());
    for (std::size_t row = 0; row < entries_.size(); ++row) {
        if (!entries_[row].file) continue;
        if (const auto kept = shown.find(*entries_[row].file); kept != shown.end()) thumbnails_[row] = kept->second;
    }
    endResetModel();
}

void DayModel::showThumbnail(int row, QPixmap thumbnail) {
    // A row beyond the current list is ignored, so a thumbnail that arrives after the list was
    // replaced by a shorter one is dropped.
    if (!entry(row)) return;
    thumbnails_[static_cast<std::size_t>(row)] = std::move(thumbnail);
    emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

const DayEntry* DayModel::entry(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < entries_.size() ? &entries_[static_cast<std::size_t>(row)]
                                                                         : nullptr;
}

int DayModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant DayModel::data(const QModelIndex& index, int role) const {
    const DayEntry* shown = entry(index.row());
    if (!shown) return {};
    switch (role) {
        case Qt::DisplayRole:
            // Four spaces of indent per level of depth; a depth-2 line starts with eight spaces.
            return QString(shown->depth * 4, u' ') + toQString(shown->label);
        case Qt::ToolTipRole:
            return shown->file ? pathToQString(*shown->file) : QVariant();
        case Qt::DecorationRole: {
            const QPixmap& thumbnail = thumbnails_[static_cast<std::size_t>(index.row())];
            return thumbnail.isNull() ? QVariant() : QVariant(thumbnail);
        }
        case Qt::ForegroundRole:
            // Lines without a file are drawn in grey.
            if (!shown->file) return QBrush(Qt::gray);
            return {};
        case Qt::FontRole:
            // Only top-level lines, at depth 0, are bold.
            if (shown->depth == 0) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        default:
            return {};
    }
}

void HitModel::show(std::vector<SearchHit> hits, bool more) {
    beginResetModel();
    hits_ = std::move(hits);
    more_ = more;
    endResetModel();
}

void HitModel::append(std::vector<SearchHit> hits, bool more) {
    // The "more" row sits at index hits_.size(). It is removed first so that the new hits take its
    // place.
    if (more_) {
        beginRemoveRows({}, static_cast<int>(hits_.size()), static_cast<int>(hits_.size()));
        more_ = false;
        endRemoveRows();
    }
    const int first = static_cast<int>(hits_.size());
    // Example: with 3 hits shown plus the more row, appending 50 hits with more still true removes
    // row 3, then inserts rows 3 to 53, which are fifty hits and a new more row.
    const int added = static_cast<int>(hits.size()) + (more ? 1 : 0);
    // With no hits and no more, the list has only lost its more row.
    if (added == 0) return;
    beginInsertRows({}, first, first + added - 1);
    hits_.insert(hits_.end(), std::make_move_iterator(hits.begin()), std::make_move_iterator(hits.end()));
    more_ = more;
    endInsertRows();
}

const SearchHit* HitModel::hit(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < hits_.size() ? &hits_[static_cast<std::size_t>(row)] : nullptr;
}

int HitModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(hits_.size()) + (more_ ? 1 : 0);
}

QVariant HitModel::data(const QModelIndex& index, int role) const {
    // The more row answers only DisplayRole. hit() returns null for its index, so every other role
    // comes back empty.
    if (isMore(index.row()) && role == Qt::DisplayRole) return QStringLiteral("更多…");
    const SearchHit* shown = hit(index.row());
    if (!shown) return {};
    // The text and the tooltip are the same line: the shown date, the section name, the page code,
    // then the snippet.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return toQString(shownDate(shown->date) + " " + shown->sectionName + " " + shown->pageCode + "：" +
                         shown->snippet);
    }
    return {};
}

}  // namespace pagiro
