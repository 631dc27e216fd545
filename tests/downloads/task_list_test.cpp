/*
 * Exercises TaskList, which keeps tasks in rows under stable ids and tells a listener of each
 * insert, change and removal. The tests add tiles, remove or update them by id, and check that row
 * numbers, lookups by id, target path and download, and the per-state counts all follow. The
 * Recorder turns each notification into a string, so the order and grouping of calls can be
 * compared as one vector. removeIf is checked to report the rows it removes as contiguous blocks
 * in a single call.
 */
#include "downloads/task_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pagiro {
namespace {

// Targets differ only by name, so the findByTarget checks can miss simply by using another folder.
Task tile(const std::string& name, TaskState state = TaskState::waiting) {
    Task task;
    task.name = name;
    task.target = "/out/A/1/" + name;
    task.state = state;
    return task;
}

// Records what a view would be told, as "insert 0+2", "change 1", "remove 0+1 4+2".
struct Recorder final : TaskListListener {
    std::vector<std::string> calls;
    void tasksInserted(std::size_t first, std::size_t count) override {
        calls.push_back("insert " + std::to_string(first) + "+" + std::to_string(count));
    }
    void taskChanged(std::size_t row) override { calls.push_back("change " + std::to_string(row)); }
    // All blocks of one removal go into one recorded call.
    void tasksRemoved(std::span<const RowBlock> blocks) override {
        std::string call = "remove";
        for (const RowBlock& block : blocks) {
            call += " " + std::to_string(block.first) + "+" + std::to_string(block.count);
        }
        calls.push_back(call);
    }
};

TEST(TaskList, RowsFollowIdsThroughRemovals) {
    TaskList list;
    Recorder recorder;
    list.setListener(&recorder);
    const auto ids = list.add({tile("0-0.png"), tile("0-1.png"), tile("0-2.png")});
    const auto more = list.add({tile("0-3.png")});
    // Removing the first of four tasks shifts the rest up one row. The removed id then has no row,
    // and find returns null.
    list.remove(ids[0]);

    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.rowOf(ids[1]), 0u);
    EXPECT_EQ(list.rowOf(more[0]), 2u);
    EXPECT_FALSE(list.rowOf(ids[0]));
    EXPECT_EQ(list.find(ids[0]), nullptr);
    EXPECT_EQ(list.at(1).name, "0-2.png");
    // ids[2] now sits at row 1, so the change is reported there.
    list.update(ids[2], [](Task& task) { task.bytesDone = 5; });
    list.remove(ids[0]);  // already gone: nothing
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"insert 0+3", "insert 3+1", "remove 0+1", "change 1"}));
}

TEST(TaskList, RemovingManyAtOnceTellsEachBlockOnceAndKeepsTheRestFindable) {
    TaskList list;
    Recorder recorder;
    list.setListener(&recorder);
    std::vector<Task> tiles;
    // Rows 0, 2-3 and 5-6 finished.
    for (const TaskState state : {TaskState::finished, TaskState::running, TaskState::finished, TaskState::finished,
                                  TaskState::failed, TaskState::finished, TaskState::finished}) {
        tiles.push_back(tile(std::to_string(tiles.size()) + ".png", state));
        // Each tile gets a DownloadId equal to its row plus one. So DownloadId 2 is row 1, and
        // DownloadId 6 is row 5, which gets removed.
        tiles.back().download = DownloadId{tiles.size()};
    }
    const auto ids = list.add(std::move(tiles));
    // Clears the inserts so that only the removal's calls remain.
    recorder.calls.clear();

    const auto removed = list.removeIf([](const Task& task) { return task.state == TaskState::finished; });

    EXPECT_EQ(removed, (std::vector<TaskId>{ids[0], ids[2], ids[3], ids[5], ids[6]}));
    // These are rows 0, 2-3 and 5-6 of the list before the removal, with each contiguous run
    // reported once.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"remove 0+1 2+2 5+2"}));
    ASSERT_EQ(list.size(), 2u);
    // The failed task moves from row 4 to row 1, just behind the one running task.
    EXPECT_EQ(list.rowOf(ids[4]), 1u);
    EXPECT_EQ(list.findByTarget("/out/A/1/4.png")->id, ids[4]);
    EXPECT_EQ(list.findByDownload(DownloadId{2})->id, ids[1]);
    EXPECT_EQ(list.findByTarget("/out/A/1/3.png"), nullptr);
    EXPECT_EQ(list.findByDownload(DownloadId{6}), nullptr);
    EXPECT_EQ(list.count(TaskState::finished), 0u);
    EXPECT_EQ(list.count(TaskState::failed), 1u);
    // Nothing picked: nothing told.
    EXPECT_TRUE(list.removeIf([](const Task&) { return false; }).empty());
    EXPECT_EQ(recorder.calls.size(), 1u);
}

// Lookups by download use only the task's current download, and removal takes the task out of both
// lookups.
TEST(TaskList, FindsByTargetAndByItsDownloadOnly) {
    TaskList list;
    const TaskId id = list.add({tile("1-1.png")})[0];
    EXPECT_EQ(list.findByTarget("/out/A/1/1-1.png")->id, id);
    EXPECT_EQ(list.findByTarget("/out/A/2/1-1.png"), nullptr);

    list.update(id, [](Task& task) { task.download = DownloadId{7}; });
    EXPECT_EQ(list.findByDownload(DownloadId{7})->id, id);
    // A task that gets another download: events of the old one find nothing.
    list.update(id, [](Task& task) { task.download = DownloadId{9}; });
    EXPECT_EQ(list.findByDownload(DownloadId{7}), nullptr);
    EXPECT_EQ(list.findByDownload(DownloadId{9})->id, id);
    list.remove(id);
    EXPECT_EQ(list.findByDownload(DownloadId{9}), nullptr);
    EXPECT_EQ(list.findByTarget("/out/A/1/1-1.png"), nullptr);
}

TEST(TaskList, CountsStatesAsTheyChange) {
    TaskList list;
    const auto ids = list.add({tile("a"), tile("b", TaskState::finished), tile("c", TaskState::failed)});
    EXPECT_EQ(list.count(TaskState::waiting), 1u);
    list.update(ids[0], [](Task& task) { task.state = TaskState::running; });
    // Moving the failed task to running leaves a failed count of 0.
    list.update(ids[2], [](Task& task) { task.state = TaskState::running; });
    EXPECT_EQ(list.count(TaskState::running), 2u);
    EXPECT_EQ(list.count(TaskState::failed), 0u);
    list.remove(ids[1]);
    // Removing the one finished task drops that count, and after the first update no task is
    // waiting.
    EXPECT_EQ(list.count(TaskState::finished), 0u);
    EXPECT_EQ(list.count(TaskState::waiting), 0u);
}

}  // namespace
}  // namespace pagiro
