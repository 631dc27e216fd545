#pragma once
// The "归档" page over a save folder: what is saved is read on the archive's
// worker whenever the page comes to the front or the folder changes, and the
// page shows it; what the user picks there is opened through the Ui.

#include <filesystem>

#include <QObject>

#include "app/archive_worker.h"
#include "app/qt/archive_browser.h"
#include "app/ui.h"

namespace pagiro {

class ArchiveView {
public:
    ArchiveView(ArchiveBrowser& page, Ui& ui);
    ArchiveView(const ArchiveView&) = delete;
    ArchiveView& operator=(const ArchiveView&) = delete;

    void setSaveFolder(std::filesystem::path folder);
    // Reads the folder again; the page shows it once read.
    void refresh();
    // Whether a reading or a search is under way.
    bool busy() const { return pending_ > 0; }

private:
    void showDay();
    void open(int row);
    void search(const QString& words);
    void showHit(int row);

    ArchiveBrowser& page_;
    Ui& ui_;
    std::filesystem::path folder_;
    SavedArchive archive_;
    QString words_;
    bool shownOnce_ = false;  // the folder's newest day has been chosen
    int pending_ = 0;
    QObject receiver_;
    ArchiveWorker worker_;  // last: nothing it hands back outlives the rest
};

}  // namespace pagiro
