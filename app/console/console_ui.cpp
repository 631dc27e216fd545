#include "app/console/console_ui.h"

#include "app/messages.h"
#include "base/file_system.h"

namespace pagiro {

ConsoleUi::ConsoleUi(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

void ConsoleUi::notify(const AppEvent& event) {
    record_.note(event);
    std::visit(Overloaded{
                   [&](const AddressRefused&) { err_ << message::badAddress << std::endl; },
                   [&](const ListingBegan&) { listingFailure_.reset(); },
                   [&](const ListingEnded& e) {
                       if (!e.failure) return;
                       listingFailure_ = message::withCause(
                           e.failedAt == ListingStep::viewerPage ? message::fetchFailed : message::readListFailed,
                           *e.failure);
                   },
                   [&](const PageSettled& e) {
                       const PageReport& report = e.report;
                       out_ << report.section << " 第 " << report.page.page << " 页：";
                       if (!report.image.empty()) {
                           out_ << "完成 -> " << utf8FromPath(report.image);
                       } else if (const std::string problem = message::pageProblem(report); !problem.empty()) {
                           out_ << "不完整（" << problem << "）";
                       } else {
                           out_ << "完成";
                       }
                       out_ << std::endl;
                   },
                   [&](const SectionPdfWritten& e) {
                       out_ << e.section << "：PDF -> " << utf8FromPath(e.pdf) << std::endl;
                   },
                   [&](const SectionPdfFailed& e) { err_ << message::pdfFailed(e) << std::endl; },
                   [&](const FolderMovedAside& e) { out_ << message::movedAside(e) << std::endl; },
                   [&](const AllSettled&) { settled_ = true; },
                   [](const auto&) {},
               },
               event);
}

std::unique_ptr<Timer> ConsoleUi::startTimer(std::chrono::milliseconds period, bool repeating,
                                             std::function<void()> tick) {
    return loop_.startTimer(period, repeating, std::move(tick));
}

void ConsoleUi::openFile(const std::filesystem::path& path) { out_ << utf8FromPath(path) << std::endl; }
void ConsoleUi::openFolder(const std::filesystem::path& path) { out_ << utf8FromPath(path) << std::endl; }

}  // namespace pagiro
