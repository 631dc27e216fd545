#pragma once
// The Ui of pagiro-get: App's logic on the command's own event loop, told as
// plain lines. Progress (one line per settled page, one per section PDF) goes
// to out; notices and the status texts that tell of a failure nothing else
// reports go to err. The routine status texts are not echoed.
//
// Everything but post() runs on the thread that calls runUntil.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

#include "app/console/event_loop.h"
#include "app/ui.h"

namespace pagiro {

class ConsoleUi final : public Ui {
public:
    ConsoleUi(std::ostream& out, std::ostream& err);

    void setStatusText(std::string_view text) override;
    void showNotice(std::string_view text, std::string_view title) override;
    void showDownloads() override;
    void sectionsChanged() override {}
    void setListingEnabled(bool) override {}
    void pageSettled(const PageReport& report) override;
    void sectionSaved(std::string_view section, const std::filesystem::path& pdf) override;
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds period, bool repeating,
                                      std::function<void()> tick) override;
    void post(std::function<void()> work) override { loop_.post(std::move(work)); }
    void openFile(const std::filesystem::path& path) override;
    void openFolder(const std::filesystem::path& path) override;

    // See EventLoop.
    void runUntil(const std::function<bool()>& done) { loop_.runUntil(done); }
    void close() { loop_.close(); }

    // What App has said so far.
    const std::string& status() const { return status_; }
    // Batches begun: App shows the downloads once as each one begins.
    std::size_t batchesBegun() const { return batchesBegun_; }
    // Whether "任务下载全部完成！" came since the last batch began.
    bool completionAnnounced() const { return completionAnnounced_; }
    // Whether the last batch that ended queued nothing (then no
    // announcement follows when nothing else was left to settle).
    bool lastBatchQueuedNothing() const { return lastBatchQueuedNothing_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    EventLoop loop_;
    std::string status_;
    std::size_t batchesBegun_ = 0;
    bool completionAnnounced_ = false;
    bool lastBatchQueuedNothing_ = false;
};

}  // namespace pagiro
