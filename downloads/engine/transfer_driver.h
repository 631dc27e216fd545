#pragma once
// The one thread that drives every transfer through a libcurl multi handle.
// At most maxHostConnections transfers per host and port hold a connection;
// the others wait here in order, without an easy handle or an open file, so a
// waiting transfer costs a few hundred bytes. The program's threads only post
// commands; this thread never waits on them or on an event callback.

#include <mutex>
#include <thread>
#include <unordered_map>
#include <deque>
#include <vector>

#include "downloads/engine/transfer.h"

namespace pagiro {

class TransferDriver {
public:
    TransferDriver(EventDelivery& events, int maxHostConnections);
    ~TransferDriver();
    // Joins the thread; open transfers are dropped, their files closed. Later
    // commands are ignored.
    void shutdown();
    TransferDriver(const TransferDriver&) = delete;
    TransferDriver& operator=(const TransferDriver&) = delete;

    void start(RunPtr run, const StartPoint& from, const NetworkOptions& options);
    // Stops the run's connection and forgets it; nothing if it has ended.
    void cancel(RunPtr run);

private:
    struct Command {
        RunPtr run;
        bool cancel = false;
        StartPoint from;
        NetworkOptions options;
    };
    struct Host {
        int active = 0;
        std::deque<int> waiting;   // run ids; those of cancelled runs are skipped
    };

    void post(Command command);
    void loop();
    void apply(Command& command);
    void enqueue(Transfer& transfer, bool atFront);
    void activateWaiting();
    void activate(Transfer& transfer);
    void detach(Transfer& transfer);
    void complete(CURL* easy, CURLcode result);
    void finish(Transfer& transfer, Outcome outcome);
    void promoteDueRetries();
    // Lets connections held back by speedLimit go on when due, and drops
    // those silent for receiveTimeout (libcurl's own low-speed check averages
    // over several seconds).
    void tendConnections();
    int pollTimeoutMs() const;

    EventDelivery& events_;
    const int maxHostConnections_;
    CurlGlobal curlGlobal_;
    CurlMulti multi_;
    std::vector<CurlEasy> idleHandles_;
    std::unordered_map<int, std::unique_ptr<Transfer>> transfers_;
    std::unordered_map<std::string, Host> hosts_;
    std::vector<int> retrying_;
    std::vector<int> active_;   // ids of the transfers holding a connection

    std::mutex commandMutex_;
    std::vector<Command> commands_;
    bool quitting_ = false;
    std::thread thread_;   // last: starts once the rest exists
};

}  // namespace pagiro
