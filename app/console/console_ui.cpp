#include "app/console/console_ui.h"

#include <array>

#include "app/messages.h"
#include "base/file_system.h"

namespace pagiro {
namespace {

// Status texts that say nothing a progress line or the summary does not:
// the steps of listing and queuing, and the failures the summary names
// page by page. A listing that failed is told, with its cause.
bool routine(std::string_view text) {
    static constexpr std::array quiet{
        message::ready,         message::fetchingPage, message::readingList,    message::listDone,
        message::readingTasks,  message::addingTasks,  message::batchDone,      message::noDownloadInfo,
        message::nothingQueued,
    };
    if (text.empty() || text.starts_with(message::allDone)) return true;
    // The page's own line says it.
    if (text.starts_with("页面不完整：")) return true;
    // A page's failure may be followed by its cause; the summary names it.
    for (const std::string_view q : quiet) {
        if (text.starts_with(q)) return true;
    }
    return false;
}

}  // namespace

ConsoleUi::ConsoleUi(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

void ConsoleUi::setStatusText(std::string_view text) {
    status_ = text;
    if (text.starts_with(message::allDone)) completionAnnounced_ = true;
    if (text == message::batchDone) lastBatchQueuedNothing_ = false;
    if (text == message::nothingQueued) lastBatchQueuedNothing_ = true;
    if (!routine(text)) err_ << text << std::endl;
}

void ConsoleUi::showNotice(std::string_view text, std::string_view) { err_ << text << std::endl; }

void ConsoleUi::showDownloads() {
    ++batchesBegun_;
    completionAnnounced_ = false;
    lastBatchQueuedNothing_ = false;
}

void ConsoleUi::pageSettled(const PageReport& report) {
    out_ << report.section << " 第 " << report.page << " 页：";
    if (!report.image.empty()) {
        out_ << "完成 -> " << utf8FromPath(report.image);
    } else if (report.problem.empty()) {
        out_ << "完成";
    } else {
        out_ << "不完整（" << report.problem << "）";
    }
    out_ << std::endl;
}

void ConsoleUi::sectionSaved(std::string_view section, const std::filesystem::path& pdf) {
    out_ << section << "：PDF -> " << utf8FromPath(pdf) << std::endl;
}

std::unique_ptr<Timer> ConsoleUi::startTimer(std::chrono::milliseconds period, bool repeating,
                                             std::function<void()> tick) {
    return loop_.startTimer(period, repeating, std::move(tick));
}

void ConsoleUi::openFile(const std::filesystem::path& path) { out_ << utf8FromPath(path) << std::endl; }
void ConsoleUi::openFolder(const std::filesystem::path& path) { out_ << utf8FromPath(path) << std::endl; }

}  // namespace pagiro
