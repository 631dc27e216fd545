#pragma once
// Keeps the save folder's archive database in step with what a run writes:
// each output written (a page's image or text, a section's PDF) has its
// section folder's entry and texts read in at once, on the archive's own
// thread, and a folder given another name is followed. A page written is
// found by the next search without reading the archive again.

#include <filesystem>

#include "app/app_events.h"
#include "app/archive_worker.h"

namespace pagiro {

class ArchiveKeeper {
public:
    ArchiveKeeper(Ui& ui, std::filesystem::path saveFolder);

    void note(const AppEvent& event);

private:
    std::filesystem::path saveFolder_;
    ArchiveWorker worker_;
};

}  // namespace pagiro
