/*
 * Turns each AppEvent into a status text, and keeps a JobTally of the pages and texts asked and
 * settled, shown with the task list's files and bytes. A successful listing blinks: blank, then
 * the list-done text, on one-shot timers blinkPause apart; a new listing or a batch drops that
 * timer. A job runs until AllSettled; the first event after it clears the tally before it is
 * counted.
 */
#include "app/status_line.h"

#include "app/messages.h"
#include "base/format.h"
#include "batch/page_plan.h"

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
                       // A failure names the step where it stopped: the viewer page gives
                       // fetchFailed, any later step readListFailed.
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
                   [&](const UnfinishedTakenUp& e) { say(message::unfinishedTakenUp(e)); },
                   [&](const TileDamaged& e) { say(message::tileDamaged(e)); },
                   [&](const PageSettled& e) {
                       // A page that settled with nothing wrong says nothing, so the last status
                       // stays.
                       if (!message::pageProblem(e.report).empty()) say(message::pageIncomplete(e.report));
                   },
                   [&](const OutputFailed& e) { say(message::outputFailed(e)); },
                   [&](const OutputNotMade& e) { say(message::outputNotMade(e)); },
                   [&](const AllSettled& e) { say(message::allSettled(e.counts)); },
                   // The window tells of these elsewhere (the rows, the job line) or not at all.
                   IgnoreKinds<AddressRefused, EditionRunBegan, PageQueued, OutputWritten, EditionRunEnded>{},
               },
               event);
}

// blink(3) shows blank, then the list-done text, and after a further pause calls blink(2), and so
// on; blink(1) resets the timer after its list-done text, so the status ends on that text after
// six pauses.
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

// Clears only when the previous job has ended, so every event within one job adds to the same
// tally.
void JobTally::begin() {
    if (!ended_) return;
    ended_ = false;
    asked_.clear();
    done_.clear();
    untold_.clear();
    textsAsked_.clear();
    textsDone_.clear();
}

void JobTally::note(const AppEvent& event) {
    // A page leaves the untold set once it is queued, refused or settled; settled ones also count
    // as done.
    const auto told = [&](const std::string& section, int page, bool settled) {
        begin();
        const Page key{section, page};
        untold_.erase(key);
        asked_.insert(key);
        if (settled) done_.insert(key);
    };
    // Only page texts of pages that were asked for texts are counted; a failed text counts as done
    // as well.
    const auto text = [&](const OutputPlace& output) {
        if (output.kind != OutputKind::pageText) return;
        const Page key{output.section, output.page.page};
        if (textsAsked_.contains(key)) textsDone_.insert(key);
    };
    std::visit(Overloaded{
                   // The edition's pages are known from the start: the total never grows.
                   [&](const EditionRunBegan& e) {
                       // Every page of every section is asked up front; a section whose pages give
                       // no range adds nothing, and being sets, the later BatchBegan adds no page
                       // twice.
                       begin();
                       for (const Section& section : e.sections) {
                           const auto range = pageRange(section);
                           for (int page = range ? range->first : 1; range && page <= range->last; ++page) {
                               asked_.insert({section.name, page});
                               if (e.outputs.has(OutputKind::pageText)) textsAsked_.insert({section.name, page});
                           }
                       }
                   },
                   // A section refused has settled: its pages are not waited for.
                   [&](const BatchRefused& e) {
                       const auto range = pageRange(e.section);
                       for (int page = range ? range->first : 1; range && page <= range->last; ++page) {
                           if (asked_.contains({e.section.name, page})) done_.insert({e.section.name, page});
                       }
                   },
                   [&](const OutputWritten& e) { text(e.output); },
                   [&](const OutputFailed& e) { text(e.output); },
                   [&](const BatchBegan& e) {
                       // Each page of the section is asked and untold until its own event comes.
                       begin();
                       untold_.clear();
                       if (const auto range = pageRange(e.section)) {
                           for (int page = range->first; page <= range->last; ++page) {
                               asked_.insert({e.section.name, page});
                               untold_.insert({e.section.name, page});
                           }
                       }
                   },
                   [&](const PageQueued& e) { told(e.section, e.page.page, false); },
                   [&](const PageNotQueued& e) { told(e.section, e.page.page, true); },
                   // A restored page settles without its batch having begun.
                   [&](const PageSettled& e) { told(e.report.section, e.report.page.page, true); },
                   [&](const BatchEnded&) {
                       // Pages its batch never came to (a restored batch goes on from
                       // the page it had reached) are not waited for.
                       for (const Page& page : untold_) {
                           // A batch resumed at page 4 of pages 1 to 6 leaves pages 1 to 3 untold;
                           // those not done drop from the asked total.
                           if (!done_.contains(page)) asked_.erase(page);
                       }
                       untold_.clear();
                   },
                   [&](const AllSettled&) { ended_ = true; },
                   IgnoreKinds<AddressRefused, ListingBegan, EditionFound, ListingEnded, FolderMovedAside, PageRequested, BatchesHeld, UnfinishedTakenUp, SessionNotRestored,
                               TileDamaged, OutputNotMade, EditionRunEnded>{},
               },
               event);
}

// The text part appears only when texts were asked, the failed count only when some file failed.
std::string jobProgressText(const JobNumbers& numbers) {
    std::string text = "页面 " + std::to_string(numbers.pagesDone) + "/" + std::to_string(numbers.pagesAsked);
    if (numbers.textsAsked > 0) {
        text += "  文字 " + std::to_string(numbers.textsDone) + "/" + std::to_string(numbers.textsAsked);
    }
    text += "  文件 " + std::to_string(numbers.filesDone) + "/" + std::to_string(numbers.files);
    if (numbers.filesFailed > 0) text += "  失败 " + std::to_string(numbers.filesFailed);
    return text + "  " + formatSize(numbers.bytes);
}

JobNumbers JobTally::numbers(const TaskList& tasks) const {
    JobNumbers numbers;
    numbers.pagesDone = done_.size();
    numbers.pagesAsked = asked_.size();
    numbers.filesDone = tasks.count(TaskState::finished);
    numbers.filesFailed = tasks.count(TaskState::failed);
    numbers.files = tasks.size();
    numbers.textsDone = textsDone_.size();
    numbers.textsAsked = textsAsked_.size();
    // Bytes are summed over the bytes done of every row, finished or not.
    for (std::size_t row = 0; row < tasks.size(); ++row) numbers.bytes += tasks.at(row).bytesDone;
    return numbers;
}

}  // namespace pagiro
