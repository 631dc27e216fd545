#include "app/status_line.h"

#include "app/messages.h"

namespace pagiro {
namespace {

// The status blinks three times and stays on the final text.
constexpr int blinks = 3;

}  // namespace

StatusLine::StatusLine(Ui& ui, std::function<void(const std::string&)> show, std::chrono::milliseconds blinkPause)
    : ui_(ui), show_(std::move(show)), blinkPause_(blinkPause) {}

void StatusLine::onEvent(const AppEvent& event) {
    const auto say = [&](std::string_view text) { show_(std::string(text)); };
    std::visit(Overloaded{
                   [&](const ListingBegan&) {
                       blinkTimer_.reset();
                       say(message::fetchingPage);
                   },
                   [&](const EditionFound&) { say(message::readingList); },
                   [&](const ListingEnded& e) {
                       if (!e.failure) {
                           blink(blinks);
                           return;
                       }
                       say(message::withCause(e.failedAt == ListingStep::viewerPage ? message::fetchFailed
                                                                                    : message::readListFailed,
                                              *e.failure));
                   },
                   [&](const BatchBegan&) {
                       // The list's blink is over once a batch speaks.
                       blinkTimer_.reset();
                       say(message::readingTasks);
                   },
                   [&](const BatchRefused& e) { say(message::withCause(message::noDownloadInfo, e.failure)); },
                   [&](const FolderMovedAside& e) { say(message::movedAside(e)); },
                   [&](const PageRequested&) { say(message::addingTasks); },
                   [&](const PageNotQueued& e) { say(message::withCause(message::noDownloadInfo, e.failure)); },
                   [&](const BatchEnded& e) { say(e.queuedTiles > 0 ? message::batchDone : message::nothingQueued); },
                   [&](const BatchesHeld& e) { say(message::batchesHeld(e)); },
                   [&](const SessionNotRestored& e) { say(message::sessionNotRestored(e)); },
                   [&](const TileDamaged& e) { say(message::tileDamaged(e)); },
                   [&](const PageSettled& e) {
                       if (!message::pageProblem(e.report).empty()) say(message::pageIncomplete(e.report));
                   },
                   [&](const SectionPdfFailed& e) { say(message::pdfFailed(e)); },
                   [&](const AllSettled& e) { say(message::allSettled(e.counts)); },
                   [](const auto&) {},
               },
               event);
}

void StatusLine::blink(int remaining) {
    show_({});
    blinkTimer_ = ui_.startTimer(blinkPause_, false, [this, remaining] {
        show_(std::string(message::listDone));
        if (remaining > 1) {
            blinkTimer_ = ui_.startTimer(blinkPause_, false, [this, remaining] { blink(remaining - 1); });
        } else {
            blinkTimer_.reset();
        }
    });
}

}  // namespace pagiro
