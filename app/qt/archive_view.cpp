/*
 * Drives the archive page. It connects the page's signals to private handlers through a local
 * QObject, reads the save folder and runs searches on ArchiveWorker, and loads the day's page
 * thumbnails through ThumbnailLoader. Each worker callback captures the folder it was started for
 * and does nothing when folder_ has changed since; pending_ counts the readings and searches still
 * out, for busy(). showDay and hit placement read archive_, which only a finished reading fills.
 * Searches fetch hitLimit hits at a time: offset 0 replaces the list and later offsets append to
 * it.
 */
#include "app/qt/archive_view.h"

#include <QDate>
#include <QImage>
#include <QPixmap>

#include "app/qt/qt_text.h"

namespace pagiro {

namespace {

// Hits newest first, a page of them at a time ("更多…" for the next).
constexpr std::size_t hitLimit = 50;

// Gives the yyyyMMdd key that markDays and entriesOfDay take; an invalid date gives an empty
// string.
std::string dateOf(const QDate& day) { return toUtf8(day.toString(QStringLiteral("yyyyMMdd"))); }

QPixmap pixmapOf(const Thumbnail& thumbnail) {
    // The image wraps the thumbnail's bytes without copying them, three bytes per pixel with rows
    // exactly width*3 long, so a 120-pixel-wide thumbnail has 360-byte rows.
    const QImage image(thumbnail.rgb.data(), thumbnail.width, thumbnail.height, thumbnail.width * 3,
                       QImage::Format_RGB888);
    return QPixmap::fromImage(image);  // a copy: the pixels go with the thumbnail
}

}  // namespace

ArchiveView::ArchiveView(ArchiveBrowser& page, Ui& ui, std::filesystem::path thumbnails)
    : page_(page), ui_(ui), thumbnails_(ui, std::move(thumbnails)), worker_(ui) {
    // receiver_ is the connections' context object, so they end when the view is destroyed and the
    // lambdas never run on a destroyed this.
    QObject::connect(&page_, &ArchiveBrowser::dayChosen, &receiver_, [this] { showDay(); });
    QObject::connect(&page_, &ArchiveBrowser::entryOpened, &receiver_, [this](int row) { open(row); });
    QObject::connect(&page_, &ArchiveBrowser::entrySelected, &receiver_, [this](int row) { preview(row); });
    QObject::connect(&page_, &ArchiveBrowser::searchRequested, &receiver_, [this](const QString& words) { search(words); });
    QObject::connect(&page_, &ArchiveBrowser::hitChosen, &receiver_, [this](int row) { showHit(row); });
}

void ArchiveView::setSaveFolder(std::filesystem::path folder) {
    folder_ = std::move(folder);
    // Reset so the new folder opens on its newest paper. The old folder's hits are cleared at
    // once, without waiting for the reading.
    shownOnce_ = false;
    page_.hitModel.show({});
    refresh();
}

void ArchiveView::refresh() {
    if (folder_.empty()) return;
    // The count drops again in the callback, even when its result is thrown away.
    ++pending_;
    worker_.read(folder_, [this, folder = folder_](SavedArchive archive) {
        --pending_;
        if (folder != folder_) return;  // the folder changed since
        archive_ = std::move(archive);
        page_.showDays(markDays(archive_, dateOf(QDate::currentDate())));
        // A folder shown for the first time opens on its newest paper.
        if (!shownOnce_ && !archive_.editions.empty()) {
            shownOnce_ = true;
            // The front edition is taken as the newest one. An unparsable date leaves the
            // calendar's selection as it was.
            const QDate newest = QDate::fromString(toQString(archive_.editions.front().date), QStringLiteral("yyyyMMdd"));
            if (newest.isValid()) page_.calendar.setSelectedDate(newest);
        }
        page_.showStatus(toQString(archiveStatus(archive_)));
        // The day's list is rebuilt from the new reading. When setSelectedDate above changed the
        // date, dayChosen has already rebuilt it once.
        showDay();
    });
}

void ArchiveView::showDay() {
    std::vector<DayEntry> entries = entriesOfDay(archive_, dateOf(page_.calendar.selectedDate()), folder_);
    std::vector<int> rows;
    std::vector<std::filesystem::path> images;
    for (std::size_t row = 0; row < entries.size(); ++row) {
        // Only page lines with a file get a thumbnail; rows maps each requested image back to its
        // line in the list.
        if (entries[row].kind != DayEntry::Kind::page || !entries[row].file) continue;
        rows.push_back(static_cast<int>(row));
        images.push_back(*entries[row].file);
    }
    page_.dayModel.show(std::move(entries));
    // item indexes images and therefore rows. A failed thumbnail leaves its row without a picture.
    thumbnails_.load(std::move(images), [this, rows = std::move(rows)](std::size_t item, CachedThumbnail made) {
        if (!made.failure) page_.dayModel.showThumbnail(rows[item], pixmapOf(made.thumbnail));
    });
}

void ArchiveView::open(int row) {
    const DayEntry* entry = page_.dayModel.entry(row);
    // Lines without a file, such as headings, open nothing.
    if (entry && entry->file) ui_.openFile(*entry->file);
}

void ArchiveView::preview(int row) {
    const DayEntry* entry = page_.dayModel.entry(row);
    if (!entry || !entry->file) return;
    if (entry->kind == DayEntry::Kind::sectionPdf || entry->kind == DayEntry::Kind::editionPdf) {
        page_.showPdfPage(pathToQString(*entry->file), 0, QString());
    }
}

void ArchiveView::search(const QString& words) {
    // With no folder, or words that are empty or only spaces, nothing starts and the previous hits
    // stay.
    if (folder_.empty() || words.trimmed().isEmpty()) return;
    words_ = words;
    page_.showStatus(QStringLiteral("正在搜索…"));
    searchFrom(0);
}

void ArchiveView::searchFrom(std::size_t offset) {
    ++pending_;
    // The offset is captured so that the callback knows whether to replace the list or append to
    // it.
    worker_.search(folder_, toUtf8(words_), offset, hitLimit, [this, folder = folder_, offset](ArchiveSearch found) {
        --pending_;
        // Stopped by a newer search, or the folder changed since.
        if (folder != folder_ || (found.failure && found.failure->cause == Cause::cancelled)) return;
        if (offset == 0) {
            page_.hitModel.show(std::move(found.hits), found.more);
        } else {
            page_.hitModel.append(std::move(found.hits), found.more);
        }
        // The count given is every hit now listed, not only this page's.
        page_.showStatus(toQString(searchStatus(found.failure, found.opening, page_.hitModel.hits(), found.more)));
    });
}

void ArchiveView::showHit(int row) {
    if (page_.hitModel.isMore(row)) {
        // The next page starts after the hits already shown: offset 50 after a first page of 50.
        searchFrom(page_.hitModel.hits());
        return;
    }
    const SearchHit* hit = page_.hitModel.hit(row);
    if (!hit) return;
    const std::optional<HitPlace> place = placeOfHit(archive_, *hit, folder_);
    if (!place) return;
    // A hit on a PDF page opens in the viewer with the search words marked. Otherwise, or when the
    // viewer cannot show it, the file is handed to the Ui.
    if (place->pdfPage && page_.showPdfPage(pathToQString(place->file), *place->pdfPage, words_)) return;
    ui_.openFile(place->file);
}

}  // namespace pagiro
