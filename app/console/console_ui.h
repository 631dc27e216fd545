#pragma once
// The Ui of pagiro-get: App's logic on the command's own event loop, told as
// plain lines. Progress (one line per settled page, one per section PDF) goes
// to out; notices and failures that no line of out names go to err. Quiet, it
// tells only what failed. On a terminal, a live progress line on err comes
// between them while downloads run (startDownloads). Every event also goes to
// the run's record, which makes the summary.
//
// Everything but post() runs on the thread that calls runUntil.

#include <functional>
#include <optional>
#include <set>
#include <ostream>
#include <string>

#include "app/console/download_summary.h"
#include "app/console/event_loop.h"
#include "app/console/live_progress.h"
#include "app/ui.h"

namespace pagiro {

class ConsoleUi final : public Ui {
public:
    struct Options {
        bool quiet = false;          // only what failed
        bool errIsTerminal = false;  // err is a terminal someone watches
        std::filesystem::path saveFolder;
        // The terminal's width now.
        std::function<std::size_t()> columns = [] { return std::size_t{80}; };
    };

    ConsoleUi(std::ostream& out, std::ostream& err, Options options);

    void notify(const AppEvent& event) override;
    std::unique_ptr<Timer> startTimer(std::chrono::milliseconds period, bool repeating,
                                      std::function<void()> tick) override;
    void post(std::function<void()> work) override { loop_.post(std::move(work)); }
    void openFile(const std::filesystem::path& path) override;
    void openFolder(const std::filesystem::path& path) override;

    // See EventLoop.
    void runUntil(const std::function<bool()>& done) { loop_.runUntil(done); }
    void close() { loop_.close(); }

    // Why the last listing gave no sections, in the window's words.
    const std::optional<std::string>& listingFailure() const { return listingFailure_; }
    // The edition the last listing found.
    const std::optional<Edition>& edition() const { return edition_; }
    // Whether everything asked for has settled since the last download was asked.
    bool settled() const { return settled_; }
    void expectSettling() { settled_ = false; }
    const DownloadRecord& record() const { return record_; }

    // Before the first batch of a download of filesAsked files on
    // pagesAsked pages: says what an earlier run left (unless quiet), and
    // draws the live line when err is a terminal and the view is not
    // quiet, until endProgress.
    void startDownloads(const TaskList& tasks, const RunLedger& ledger, std::size_t filesAsked, std::size_t pagesAsked,
                        FoundOnDisk found);
    // Takes the line away for good, before the lines that end the run.
    void endProgress() { progress_.reset(); }

private:
    // The stream, once the progress line is off the row.
    std::ostream& say(std::ostream& stream);

    std::ostream& out_;
    std::ostream& err_;
    const Options options_;
    EventLoop loop_;
    DownloadRecord record_;
    std::optional<std::string> listingFailure_;
    std::optional<Edition> edition_;
    bool settled_ = false;
    std::set<PageKey> imageFailed_;  // pages whose image could not be written, until they settle
    // After the loop: its timer goes first.
    std::unique_ptr<LiveProgress> progress_;
};

}  // namespace pagiro
