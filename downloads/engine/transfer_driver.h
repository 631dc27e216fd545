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
    TransferDriver(DownloadBook& book, const RequestPolicy& policy, const EngineOptions& options);
    ~TransferDriver();
    TransferDriver(const TransferDriver&) = delete;
    TransferDriver& operator=(const TransferDriver&) = delete;

    // Joins the thread; every connection is dropped, every file closed as it
    // stands. Later commands are ignored.
    void shutdown();

    void start(Run run);
    // The download's run is over (paused or removed): let go of it, unless a
    // later run of it has begun meanwhile.
    void cancel(DownloadId id);

private:
    using Clock = std::chrono::steady_clock;

    struct Command {
        Run start;  // or else, when it holds no state:
        DownloadId cancel;
    };
    // A place in a host's line or among the retries; one whose run has been
    // let go meanwhile is skipped.
    struct Ticket {
        std::uint64_t id;
        std::uint32_t run;
    };
    struct Host {
        int active = 0;
        std::deque<Ticket> waiting;
    };
    struct Entry {
        Run run;
        Host* host = nullptr;
        std::unique_ptr<Transfer> transfer;  // from the first attempt on
        bool attached = false;               // its easy handle is in the multi handle
        int retriesDone = 0;
    };

    void post(Command command);
    void loop();
    void apply(Command& command);
    void admit(Run run);
    Entry* entryFor(const Ticket& ticket);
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
    void giveUp(const Run& run);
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
    std::multimap<Clock::time_point, Ticket> retries_;

    std::mutex commandMutex_;
    std::vector<Command> commands_;
    bool quitting_ = false;
    std::thread thread_;  // last: starts once the rest exists
};

}  // namespace pagiro
