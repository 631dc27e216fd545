// Engine events against the task table: matched through the transfer identity
// the task's Download reports, handled on the GUI thread. Table cases drive
// onEngineEvent directly with the identities of live transfers that are never
// answered; the finish and the drop also run from the engine's own events.

#include <filesystem>
#include <fstream>
#include <thread>

#include "downloads/engine_events.h"
#include "task_fixture.h"

namespace pagiro::test {
namespace {

// Tasks are indexed from 1 through task(), while list rows are counted from 0, so task 5 sits on
// row 4.
class EngineEventsTest : public TaskFixture {
protected:
    // The engine id of the transfer behind the given task.
    int idOf(int index) { return taskId(task(index).engine); }
    // Drives onEngineEvent with only the event type, the value and the id; the other arguments are
    // zero.
    int handle(int eventType, std::int64_t value, int id) {
        return onEngineEvent(app, eventType, 0, value, 0, id);
    }
};

TEST_F(EngineEventsTest, NewTaskGetsItsRowAndTheEngineItsParameters) {
    // queueSilent adds a task whose transfer is never answered.
    queueSilent("a.png");
    addDownloadTask(app, server.url("/b"), "no-separator", "0-6.png", 5000, 3, "user", "secret");
    ASSERT_EQ(app.taskTable.size(), 2u);
    // The transfer writes to the saved file's name plus ".tmp".
    EXPECT_EQ(task(1).param.localFile, savedFile("a.png") + ".tmp");
    EXPECT_EQ(task(1).param.mode, TaskParam::modeDownload);
    // A task added without settings gets one connection, no speed limit and an anonymous FTP
    // login.
    EXPECT_EQ(task(1).param.connections, 1);
    EXPECT_EQ(task(1).param.speedLimit, 0);
    EXPECT_EQ(task(1).param.ftpUser, "anonymous");
    EXPECT_EQ(task(1).param.ftpPassword, TaskParam{}.ftpPassword);
    // The save path is joined to the name with nothing between them.
    EXPECT_EQ(task(2).param.localFile, "no-separator0-6.png.tmp");
    EXPECT_EQ(task(2).param.speedLimit, 5000);
    EXPECT_EQ(task(2).param.connections, 3);
    EXPECT_EQ(task(2).param.ftpUser, "user");
    EXPECT_EQ(task(2).param.ftpPassword, "secret");
    EXPECT_EQ(task(2).state, taskRunning);

    const FakeRow& row = ui.row(ListId::taskList, 1);
    // Name, four empty columns, and an elapsed time of zero.
    EXPECT_EQ(row.cells, (std::vector<Text>{"0-6.png", "", "", "", "", "00:00:00"}));
    EXPECT_EQ(row.stateImage, 0);
    // The row carries no engine id until a sizeKnown event stores it.
    EXPECT_EQ(row.data, 0);
}

TEST_F(EngineEventsTest, EventsChangeTheTaskTheyBelongToOnly) {
    for (const char* name : {"1.png", "2.png", "3.png", "4.png", "5.png"}) queueSilent(name);
    const int id5 = idOf(5);
    ASSERT_GT(id5, 0);

    // The size goes to task 5's row, its state alone to running.
    task(5).state = taskPaused;
    ui.setStateImage(ListId::taskList, 4, taskPaused);
    // 1536 bytes shows as "1KB"; sizeKnown sets the task running but leaves its row image as it
    // was.
    EXPECT_EQ(handle(EngineEvent::sizeKnown, 1536, id5), 0);
    EXPECT_EQ(cell(4, 1), "1KB");
    EXPECT_EQ(ui.row(ListId::taskList, 4).data, id5);
    EXPECT_EQ(task(5).engineId, id5);
    EXPECT_EQ(task(5).totalBytes, 1536);
    EXPECT_EQ(task(5).state, taskRunning);
    EXPECT_EQ(ui.row(ListId::taskList, 4).stateImage, taskPaused);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(cell(row, 1), "") << row;

    // Another range: running again, image included.
    task(5).state = taskPaused;
    // nextRange sets the row image as well as the state.
    handle(EngineEvent::nextRange, 512, id5);
    EXPECT_EQ(task(5).state, taskRunning);
    EXPECT_EQ(ui.row(ListId::taskList, 4).stateImage, taskRunning);

    // Events of no task, a failure among them, and events that change nothing.
    const auto rowsBefore = ui.rows(ListId::taskList);
    // An id far past every live transfer belongs to no task.
    const int unknown = id5 + 100000;
    for (int type : {EngineEvent::sizeKnown, EngineEvent::transferEnded, EngineEvent::nextRange,
                     EngineEvent::connectionFailed}) {
        handle(type, 1536, unknown);
    }
    // connectionEnded, fileExists and an unknown type 99 leave the table and the rows unchanged.
    handle(EngineEvent::connectionEnded, 1536, id5);
    handle(EngineEvent::fileExists, 0, id5);
    handle(99, 1536, id5);
    EXPECT_EQ(app.taskTable.size(), 5u);
    EXPECT_EQ(ui.rows(ListId::taskList).size(), rowsBefore.size());
    for (std::size_t row = 0; row < rowsBefore.size(); ++row) {
        EXPECT_EQ(ui.rows(ListId::taskList)[row].cells, rowsBefore[row].cells) << row;
        EXPECT_EQ(ui.rows(ListId::taskList)[row].stateImage, rowsBefore[row].stateImage) << row;
    }
    // A failure of an unknown id drops no task.
    EXPECT_EQ(app.droppedTaskCount, 0);
}

TEST_F(EngineEventsTest, OnlyTheFullSizeFinishesAndMovesTheFileIntoPlace) {
    queueSilent("0-0.png");
    const int id = idOf(1);
    handle(EngineEvent::sizeKnown, 4096, id);
    // Written once the transfer has made its file, so it stays as written.
    ASSERT_TRUE(engineWaitUntil([&] { return std::filesystem::exists(savedFile("0-0.png.tmp")); }));
    std::ofstream(savedFile("0-0.png.tmp")) << "tile";

    // One byte short of the announced 4096: the task keeps running and the ".tmp" stays.
    handle(EngineEvent::transferEnded, 4095, id);
    EXPECT_EQ(task(1).state, taskRunning);
    EXPECT_EQ(cell(0, 2), "");
    EXPECT_TRUE(std::filesystem::exists(savedFile("0-0.png.tmp")));

    // With the full size the ".tmp" is moved to the final name.
    handle(EngineEvent::transferEnded, 4096, id);
    EXPECT_EQ(task(1).state, taskFinished);
    EXPECT_EQ(task(1).progressText, "100%");
    EXPECT_EQ(ui.row(ListId::taskList, 0).stateImage, taskFinished);
    EXPECT_EQ(cell(0, 2), "100%");
    EXPECT_EQ(cell(0, 3), " ");
    EXPECT_EQ(cell(0, 4), " ");
    EXPECT_FALSE(std::filesystem::exists(savedFile("0-0.png.tmp")));
    EXPECT_EQ(test::readWholeFile(savedFile("0-0.png")), "tile");
}

TEST_F(EngineEventsTest, FailureDropsTheTaskAndItsRowAndCountsIt) {
    for (const char* name : {"1.png", "2.png", "3.png"}) queueSilent(name);
    const int id3 = idOf(3);
    // Dropping task 2 shifts task 3 up to index 2 and row 1; findTaskByEngineId answers with the
    // new index.
    handle(EngineEvent::connectionFailed, 0, idOf(2));
    ASSERT_EQ(app.taskTable.size(), 2u);
    ASSERT_EQ(ui.rowCount(ListId::taskList), 2);
    EXPECT_EQ(task(2).fileName, "3.png");
    EXPECT_EQ(cell(1, 0), "3.png");
    EXPECT_EQ(idOf(2), id3);
    EXPECT_EQ(findTaskByEngineId(app, id3), 2);
    EXPECT_EQ(app.droppedTaskCount, 1);
}

TEST_F(EngineEventsTest, EngineThreadWaitsForTheGuiThreadOnlyForEventsThatChangeTasks) {
    queueSilent("a.png");
    const int id = idOf(1);
    std::thread engineThread([&] {
        // Answered at once: nobody pumps yet.
        EXPECT_EQ(deliverEngineEvent(app, EngineEvent::connectionEnded, 0, 10, 0, id), 0);
        EXPECT_EQ(deliverEngineEvent(app, EngineEvent::fileExists, 0, 0, 0, id), 0);
        EXPECT_EQ(deliverEngineEvent(app, EngineEvent::sizeKnown, 0, 4096, 0, id), 0);
    });
    ASSERT_TRUE(engineWaitUntil([&] { return ui.postedCount() > 0; }));
    EXPECT_EQ(task(1).totalBytes, 0);  // handled on this thread only
    // Running the posted event releases the waiting thread; joining before this would block.
    ui.runPosted();
    engineThread.join();
    EXPECT_EQ(task(1).totalBytes, 4096);
}

TEST_F(EngineEventsTest, RealTransfersFinishFailAndKeepAnExistingFile) {
    FaultFile whole;
    whole.body = engineTestBody(50000, 7);
    queue("/whole", whole, "whole.png");
    FaultFile missing;
    missing.status = 404;
    queue("/missing", missing, "missing.png");
    // A file of the final name is there already: the finish must not replace it.
    std::ofstream(savedFile("kept.png")) << "earlier";
    FaultFile kept;
    kept.body = engineTestBody(3000, 8);
    queue("/kept", kept, "kept.png");

    // The 404 task is dropped, so two tasks must remain, both finished.
    ASSERT_TRUE(pumpUntil([&] {
        return app.taskTable.size() == 2 && task(1).state == taskFinished && task(2).state == taskFinished;
    }));
    EXPECT_EQ(ui.rowCount(ListId::taskList), 2);
    EXPECT_EQ(cell(0, 0), "whole.png");
    // 50000 bytes shows as "48KB".
    EXPECT_EQ(cell(0, 1), "48KB");
    EXPECT_EQ(cell(0, 2), "100%");
    EXPECT_EQ(ui.row(ListId::taskList, 0).data, task(1).engineId);
    EXPECT_EQ(test::readWholeFile(savedFile("whole.png")), whole.body);
    EXPECT_FALSE(std::filesystem::exists(savedFile("whole.png.tmp")));
    EXPECT_EQ(app.droppedTaskCount, 1);

    EXPECT_EQ(cell(1, 2), "100%");
    // The earlier file is untouched; the downloaded body stays in its ".tmp", yet the task counts
    // as finished.
    EXPECT_EQ(test::readWholeFile(savedFile("kept.png")), "earlier");
    EXPECT_EQ(test::readWholeFile(savedFile("kept.png.tmp")), kept.body);
}

}  // namespace
}  // namespace pagiro::test
