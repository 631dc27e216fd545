#pragma once
// The setting of the task table's tests: a FakeUi window, the program's state
// with its real engine, a fault server on loopback and a scratch directory
// that the tasks save into.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "downloads/task_table.h"
#include "support/engine_events.h"
#include "support/engine_fault_server.h"
#include "support/fake_ui.h"
#include "support/raw_http_server.h"

namespace pagiro::test {

class TaskFixture : public ::testing::Test {
protected:
    TaskFixture() { app.engine.setNetworkOptions(0, 20, 1); }
    // An engine thread waiting in handOver would wait for this thread, which
    // is about to join it: the closed window answers it instead.
    ~TaskFixture() override { ui.close(); }

    // The directory the tasks save into, ending in a separator.
    Text saveDir() const { return dir.file(""); }
    Text savedFile(const std::string& name) const { return dir.file(name); }

    // Serves file at path and queues a task for it, saved as name.
    void queue(const std::string& path, FaultFile file, const std::string& name) {
        server.add(path, std::move(file));
        addDownloadTask(app, server.url(path), saveDir(), name);
    }
    // A task whose transfer has sent `sent` bytes of `size` and then waits for
    // the server to let it go on: it keeps running, and its identity, for the
    // whole test.
    void queueStalled(const std::string& name, std::size_t size = 4096, std::size_t sent = 1024) {
        FaultFile file;
        file.body = engineTestBody(size, static_cast<unsigned>(app.taskTable.size() + 1));
        file.stallAt = sent;
        queue("/" + name, std::move(file), name);
    }

    // A task whose request is never answered: its transfer runs, keeps its
    // identity and reports nothing while the test drives its events.
    void queueSilent(const std::string& name) {
        addDownloadTask(app, silent.origin() + "/" + name, saveDir(), name);
    }

    DownloadTask& task(int index) { return app.taskTable.at(index - 1); }
    Text cell(int row, int column) const { return ui.cell(ListId::taskList, row, column); }

    // Handles the engine's events as they come until done() holds.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return ui.pumpUntil(done, timeout);
    }
    // Until every task's size has been reported and handled.
    bool pumpUntilSizesKnown() {
        return pumpUntil([&] {
            for (int row = 0; row < ui.rowCount(ListId::taskList); ++row) {
                if (cell(row, 1).empty()) return false;
            }
            return true;
        });
    }

    EngineFaultServer server;
    RawHttpServer silent{{RawReply{"", true}}};
    EngineScratchDir dir;
    FakeUi ui;
    AppState app{ui, server.url("")};
};

}  // namespace pagiro::test
