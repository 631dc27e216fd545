#pragma once
// The lists of the "归档" page as models: the chosen day's papers, sections
// and pages, and the search's hits. They show what they are given.

#include <vector>

#include <QAbstractListModel>
#include <QPixmap>

#include "app/archive_days.h"
#include "archive/archive_index.h"

namespace pagiro {

class DayModel final : public QAbstractListModel {
public:
    // A line that shows the same file as before keeps its thumbnail until a
    // new one comes.
    void show(std::vector<DayEntry> entries);
    // The row's decoration.
    void showThumbnail(int row, QPixmap thumbnail);
    const DayEntry* entry(int row) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<DayEntry> entries_;
    std::vector<QPixmap> thumbnails_;  // by row; null for none
};

// The hits shown so far, and when there are more, a last row "更多…" that
// asks for the next page of them.
class HitModel final : public QAbstractListModel {
public:
    void show(std::vector<SearchHit> hits, bool more = false);
    // The next page of hits, after those shown.
    void append(std::vector<SearchHit> hits, bool more);
    const SearchHit* hit(int row) const;
    std::size_t hits() const { return hits_.size(); }
    bool isMore(int row) const { return more_ && row == static_cast<int>(hits_.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<SearchHit> hits_;
    bool more_ = false;
};

}  // namespace pagiro
