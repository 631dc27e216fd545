/*
 * Carries out ConsoleUi by handing every App event to the download record first, then turning it
 * into at most one line on out or err, with the live progress line cleared before any line is
 * written. Listing events keep the last edition and listing failure for the caller to read back
 * after the loop. A page whose image could not be written is remembered, so its settled line is
 * not told a second time. Timers and posted work go to the command's own event loop, and opening a
 * file or folder only prints its path.
 */
#include "app/console/console_ui.h"

#include "app/messages.h"
#include "base/file_system.h"

namespace pagiro {

ConsoleUi::ConsoleUi(std::ostream& out, std::ostream& err, Options options)
    : out_(out), err_(err), options_(std::move(options)), record_(options_.saveFolder) {}

void ConsoleUi::startDownloads(const TaskList& tasks, const RunLedger& ledger, std::size_t filesAsked,
                               std::size_t pagesAsked, FoundOnDisk found) {
    // The resume line is printed before the record starts and before any live line exists, so it
    // stands above the progress.
    if (found.any() && !options_.quiet) out_ << resumeLine(filesAsked, found) << std::endl;
    record_.startFrom(tasks, ledger, std::move(found));
    // Without a terminal on err, or when quiet, progress_ stays null and say() has nothing to
    // clear.
    if (!options_.errIsTerminal || options_.quiet) return;
    progress_ = std::make_unique<LiveProgress>(*this, err_, options_.columns, tasks, ledger, record_, filesAsked,
                                               pagesAsked);
}

std::ostream& ConsoleUi::say(std::ostream& stream) {
    // Clearing first keeps a told line from being written onto the row the live line occupies.
    if (progress_) progress_->clear();
    return stream;
}

void ConsoleUi::notify(const AppEvent& event) {
    // The record sees every event, including the ignored kinds below, so the summary does not
    // depend on what was printed.
    record_.note(event);
    const bool quiet = options_.quiet;
    std::visit(Overloaded{
                   [&](const AddressRefused&) { say(err_) << message::badAddress << std::endl; },
                   [&](const ListingBegan&) {
                       // A new listing forgets the previous one's failure and edition, so the
                       // getters speak only of the last listing.
                       listingFailure_.reset();
                       edition_.reset();
                   },
                   [&](const EditionFound& e) { edition_ = e.edition; },
                   [&](const ListingEnded& e) {
                       if (!e.failure) return;
                       // A failure at the viewer page is told as a fetch failure; a failure at any
                       // other step is told as a failure to read the list.
                       listingFailure_ = message::withCause(
                           e.failedAt == ListingStep::viewerPage ? message::fetchFailed : message::readListFailed,
                           *e.failure);
                   },
                   [&](const PageSettled& e) {
                       const PageReport& report = e.report;
                       const std::string problem = message::pageProblem(report);
                       // Its image could not be written: that line was told already.
                       if (imageFailed_.erase(report.page) > 0) return;
                       // Quiet still tells a page with a problem; only problem-free pages are
                       // silent.
                       if (quiet && problem.empty()) return;
                       say(out_) << report.section << " 第 " << report.page.page << " 页：";
                       // A written image wins: the page reads as done with its path even if a
                       // problem was found.
                       if (!report.image.empty()) {
                           out_ << "完成 -> " << utf8FromPath(report.image);
                       } else if (!problem.empty()) {
                           out_ << "不完整（" << problem << "）";
                       } else {
                           out_ << "完成";
                       }
                       out_ << std::endl;
                   },
                   [&](const OutputWritten& e) {
                       const OutputPlace& output = e.output;
                       // A page's image is told on the page's own line.
                       if (quiet || output.kind == OutputKind::pageImage) return;
                       std::string whose = output.section;
                       // Page-scoped outputs get their page too, giving a prefix like "<section> 第
                       // 3 页".
                       if (scopeOf(output.kind) == OutputScope::page) {
                           whose += " 第 " + std::to_string(output.page.page) + " 页";
                       }
                       // An output with neither section nor page gets no prefix and no colon.
                       say(out_) << (whose.empty() ? "" : whose + "：") << message::outputName(output.kind) << " -> "
                                 << utf8FromPath(output.path) << std::endl;
                   },
                   [&](const OutputFailed& e) {
                       // Only page-image failures are remembered, since only those have a later
                       // page line to suppress; the failure itself is told on err even when quiet.
                       if (e.output.kind == OutputKind::pageImage) imageFailed_.insert(e.output.page);
                       say(err_) << message::outputFailed(e) << std::endl;
                   },
                   [&](const FolderMovedAside& e) {
                       if (!quiet) say(out_) << message::movedAside(e) << std::endl;
                   },
                   [&](const TileDamaged& e) { say(err_) << message::tileDamaged(e) << std::endl; },
                   [&](const UnfinishedTakenUp& e) {
                       if (!quiet) say(out_) << message::unfinishedTakenUp(e) << std::endl;
                   },
                   [&](const AllSettled&) { settled_ = true; },
                   // Told by the summary, or nothing a line is needed for.
                   IgnoreKinds<OutputNotMade, EditionRunBegan, BatchBegan, BatchRefused, PageRequested, PageQueued, PageNotQueued,
                               BatchEnded, BatchesHeld, SessionNotRestored, EditionRunEnded>{},
               },
               event);
}

std::unique_ptr<Timer> ConsoleUi::startTimer(std::chrono::milliseconds period, bool repeating,
                                             std::function<void()> tick) {
    return loop_.startTimer(period, repeating, std::move(tick));
}

// On the console, opening a file or folder means printing its path on its own line.
void ConsoleUi::openFile(const std::filesystem::path& path) { say(out_) << utf8FromPath(path) << std::endl; }
void ConsoleUi::openFolder(const std::filesystem::path& path) { say(out_) << utf8FromPath(path) << std::endl; }

}  // namespace pagiro
