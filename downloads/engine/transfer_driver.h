#pragma once
// The one thread that drives every transfer through a libcurl multi handle.
// At most maxHostConnections downloads per scheme, host and port hold a
// connection; the others wait here in order, without an easy handle or an
// open file, so a waiting download costs a few hundred bytes. The program's
// threads only post commands; this thread never waits on them or on a
// listener.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "downloads/engine/transfer.h"

namespace pagiro {

class TransferDriver {
public:
    TransferDriver(DownloadBook& book, const EngineOptions& options);
    ~TransferDriver();
    TransferDriver(const TransferDriver&) = delete;
    TransferDriver& operator=(const TransferDriver&) = delete;

    // Joins the thread; every connection is dropped, every file closed as it
    // stands. Later commands are ignored.
    void shutdown();

    void start(std::shared_ptr<DownloadState> state);
    // The download is over (paused or removed): let go of it.
    void cancel(DownloadId id);

private:
    using Clock = std::chrono::steady_clock;

    struct Command {
        std::shared_ptr<DownloadState> start;  // or else:
        DownloadId cancel;
    };
    struct Host {
        int active = 0;
        std::deque<std::uint64_t> waiting;  // ids; those cancelled meanwhile are skipped
    };
    struct Entry {
        std::shared_ptr<DownloadState> state;
        Host* host = nullptr;
        std::unique_ptr<Transfer> transfer;  // from the first attempt on
        bool attached = false;               // its easy handle is in the multi handle
        int retriesDone = 0;
    };

    void post(Command command);
    void loop();
    void apply(Command& command);
    void admit(std::shared_ptr<DownloadState> state);
    // Whether any download is left.
    bool fillSlots();
    // Moves every transfer on; how many attempts ended.
    int perform();
    void activate(Entry& entry);
    void onDone(CURL* easy, CURLcode result);
    void detachFromMulti(Entry& entry);
    // After an attempt: finish, wait for a retry, or fail.
    void settle(Entry& entry, Outcome outcome);
    void drop(Entry& entry);
    void giveUp(const std::shared_ptr<DownloadState>& state);
    void giveUp(Entry& entry);
    void keepForReuse(std::unique_ptr<CurlHandle> handle);
    void promoteDueRetries();
    int pollTimeoutMs() const;

    DownloadBook& book_;
    const EngineOptions options_;
    const RequestPolicy policy_;
    CurlGlobal curlGlobal_;
    CurlMulti multi_;
    std::vector<std::unique_ptr<CurlHandle>> idleHandles_;
    std::unordered_map<std::string, Host> hosts_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::multimap<Clock::time_point, std::uint64_t> retries_;  // ids; those cancelled meanwhile are skipped

    std::mutex commandMutex_;
    std::vector<Command> commands_;
    bool quitting_ = false;
    std::thread thread_;  // last: starts once the rest exists
};

}  // namespace pagiro
