#pragma once
// The setting most engine tests share: a fault server, a scratch directory, an
// event log, an engine with short retry waits and one Download under test.

#include <gtest/gtest.h>

#include "downloads/engine/download_engine.h"
#include "support/engine_events.h"
#include "support/engine_fault_server.h"

namespace pagiro::test {

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() { engine.setNetworkOptions(0, 20, 3); }

    TaskParam param(const std::string& path, const std::string& name, EngineEventLog& events) {
        TaskParam taskParam;
        taskParam.mode = TaskParam::modeDownload;
        taskParam.url = server.url(path);
        taskParam.localFile = dir.file(name);
        taskParam.eventCallback = events.callback();
        return taskParam;
    }
    TaskParam param(const std::string& path, const std::string& name) { return param(path, name, log); }

    // Serves body at path and waits for the run of param to end.
    bool runToEnd(const TaskParam& taskParam) {
        return addTask(download, taskParam) && log.waitForType(EngineEvent::transferEnded);
    }

    EngineFaultServer server;
    EngineScratchDir dir;
    EngineEventLog log;
    DownloadEngine engine;
    Download download{engine};
};

}  // namespace pagiro::test
