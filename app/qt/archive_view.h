#pragma once
// The "归档" page over a save folder: what is saved is read on the archive's
// worker whenever the page comes to the front or the folder changes, and the
// page shows it, the chosen day's pages with their thumbnails as they come
// from their own worker; what the user picks there is opened through the Ui.

#include <filesystem>

#include <QObject>

#include "app/archive_worker.h"
#include "app/thumbnail_loader.h"
#include "app/qt/archive_browser.h"
#include "app/ui.h"

namespace pagiro {

class ArchiveView {
public:
    // thumbnails: the folder the pages' thumbnails are kept in.
    ArchiveView(ArchiveBrowser& page, Ui& ui, std::filesystem::path thumbnails);
    ArchiveView(const ArchiveView&) = delete;
    ArchiveView& operator=(const ArchiveView&) = delete;

    void setSaveFolder(std::filesystem::path folder);
    // Reads the folder again; the page shows it once read.
    void refresh();
    // Whether a reading, a search or the chosen day's thumbnails are under way.
    bool busy() const { return pending_ > 0 || thumbnails_.waiting() > 0; }

private:
    void showDay();
    void open(int row);
    // A paper's or a section's PDF chosen in the day's list shows in the viewer.
    void preview(int row);
    void search(const QString& words);
    // The hits of words_ after the offset newest.
    void searchFrom(std::size_t offset);
    void showHit(int row);

    ArchiveBrowser& page_;
    Ui& ui_;
    std::filesystem::path folder_;
    SavedArchive archive_;
    QString words_;
    bool shownOnce_ = false;  // the folder's newest day has been chosen
    int pending_ = 0;
    QObject receiver_;
    // Last: nothing they hand back outlives the rest.
    ThumbnailLoader thumbnails_;
    ArchiveWorker worker_;
};

}  // namespace pagiro
