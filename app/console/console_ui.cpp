#include "app/console/console_ui.h"

#include "app/messages.h"
#include "base/file_system.h"

namespace pagiro {

ConsoleUi::ConsoleUi(std::ostream& out, std::ostream& err, Options options)
    : out_(out), err_(err), options_(std::move(options)), record_(options_.saveFolder) {}

void ConsoleUi::startDownloads(const TaskList& tasks, std::size_t filesAsked, std::size_t pagesAsked,
                               FoundOnDisk found) {
    if (found.any() && !options_.quiet) out_ << resumeLine(filesAsked, found) << std::endl;
    record_.startFrom(tasks, std::move(found));
    if (!options_.errIsTerminal || options_.quiet) return;
    progress_ = std::make_unique<LiveProgress>(*this, err_, options_.columns, tasks, record_, filesAsked, pagesAsked);
}

std::ostream& ConsoleUi::say(std::ostream& stream) {
    if (progress_) progress_->clear();
    return stream;
}

void ConsoleUi::notify(const AppEvent& event) {
    record_.note(event);
    if (progress_) progress_->note(event);
    const bool quiet = options_.quiet;
    std::visit(Overloaded{
                   [&](const AddressRefused&) { say(err_) << message::badAddress << std::endl; },
                   [&](const ListingBegan&) {
                       listingFailure_.reset();
                       edition_.reset();
                   },
                   [&](const EditionFound& e) { edition_ = e.edition; },
                   [&](const ListingEnded& e) {
                       if (!e.failure) return;
                       listingFailure_ = message::withCause(
                           e.failedAt == ListingStep::viewerPage ? message::fetchFailed : message::readListFailed,
                           *e.failure);
                   },
                   [&](const PageSettled& e) {
                       const PageReport& report = e.report;
                       const std::string problem = message::pageProblem(report);
                       if (quiet && problem.empty()) return;
                       say(out_) << report.section << " 第 " << report.page.page << " 页：";
                       if (!report.image.empty()) {
                           out_ << "完成 -> " << utf8FromPath(report.image);
                       } else if (!problem.empty()) {
                           out_ << "不完整（" << problem << "）";
                       } else {
                           out_ << "完成";
                       }
                       out_ << std::endl;
                   },
                   [&](const SectionPdfWritten& e) {
                       if (quiet) return;
                       say(out_) << e.section << "：PDF -> " << utf8FromPath(e.pdf) << std::endl;
                   },
                   [&](const SectionPdfFailed& e) { say(err_) << message::pdfFailed(e) << std::endl; },
                   [&](const FolderMovedAside& e) {
                       if (!quiet) say(out_) << message::movedAside(e) << std::endl;
                   },
                   [&](const TileDamaged& e) { say(err_) << message::tileDamaged(e) << std::endl; },
                   [&](const AllSettled&) { settled_ = true; },
                   [](const auto&) {},
               },
               event);
}

std::unique_ptr<Timer> ConsoleUi::startTimer(std::chrono::milliseconds period, bool repeating,
                                             std::function<void()> tick) {
    return loop_.startTimer(period, repeating, std::move(tick));
}

void ConsoleUi::openFile(const std::filesystem::path& path) { say(out_) << utf8FromPath(path) << std::endl; }
void ConsoleUi::openFolder(const std::filesystem::path& path) { say(out_) << utf8FromPath(path) << std::endl; }

}  // namespace pagiro
