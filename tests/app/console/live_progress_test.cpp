// The terminal's live line from the tasks as they stand: it names the page
// whose tiles are being received, not the page the batch is queuing.

#include "app/console/live_progress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/fake_ui.h"

namespace pagiro::test {
namespace {

using namespace std::chrono_literals;

Task tile(const std::string& section, int page, TaskState state, std::int64_t bytes) {
    Task task;
    task.section = section;
    task.page = page;
    task.target = "/papers/" + section + "/" + std::to_string(page) + "/" + std::to_string(bytes) + ".png";
    task.state = state;
    task.bytesDone = bytes;
    return task;
}

TEST(LiveProgress, NamesThePageBeingReceivedNotThePageBeingQueued) {
    FakeUi ui;
    TaskList tasks;
    tasks.add({tile("要闻", 1, TaskState::finished, 1000), tile("要闻", 1, TaskState::finished, 2000),
               tile("要闻", 2, TaskState::running, 3000), tile("要闻", 3, TaskState::waiting, 0)});
    RunLedger ledger(tasks);
    DownloadRecord record("/papers");
    record.startFrom(tasks, ledger, {});
    std::ostringstream terminal;
    LiveProgress line(ui, terminal, [] { return std::size_t{120}; }, tasks, ledger, record, 174, 4);

    // The batch has gone on to ask for page 4 meanwhile.
    ledger.note(PageRequested{"要闻", 4});
    ui.advance(LiveProgress::redrawPeriod);
    const std::string drawn = terminal.str();
    EXPECT_TRUE(drawn.starts_with("\r要闻 第 2 页  文件 2/174 (1.15%)  失败 0  6 KB  ")) << drawn;

    // Once nothing is being received, no page is named.
    tasks.update(tasks.at(2).id, [](Task& t) { t.state = TaskState::finished; });
    terminal.str({});
    ui.advance(LiveProgress::redrawPeriod);
    EXPECT_TRUE(terminal.str().starts_with("\r文件 3/174 (1.72%)  失败 0  6 KB  ")) << terminal.str();
}

}  // namespace
}  // namespace pagiro::test
