#include "app/archive_keeper.h"

namespace pagiro {

ArchiveKeeper::ArchiveKeeper(Ui& ui, std::filesystem::path saveFolder)
    : saveFolder_(std::move(saveFolder)), worker_(ui) {}

void ArchiveKeeper::note(const AppEvent& event) {
    std::visit(Overloaded{
                   [&](const OutputWritten& e) {
                       // Found on disk: the record vouched for it before, and the database followed then.
                       if (e.found) return;
                       switch (scopeOf(e.output.kind)) {
                           case OutputScope::page:
                           case OutputScope::section:
                               worker_.sectionWritten(saveFolder_, e.output.page.sectionFolder);
                               break;
                           // Its sections' records name their pages in it: read when the
                           // catalogue next sees their time stamps.
                           case OutputScope::edition:
                               break;
                       }
                   },
                   [&](const FolderMovedAside& e) { worker_.folderMoved(saveFolder_, e.moved.from, e.moved.to); },
                   IgnoreKinds<AddressRefused, ListingBegan, EditionFound, ListingEnded, EditionRunBegan, BatchBegan,
                               BatchRefused, PageRequested, PageQueued, PageNotQueued, BatchEnded, BatchesHeld, UnfinishedTakenUp,
                               SessionNotRestored, TileDamaged, PageSettled, OutputFailed, OutputNotMade,
                               EditionRunEnded, AllSettled>{},
               },
               event);
}

}  // namespace pagiro
