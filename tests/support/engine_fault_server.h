#pragma once
// A loopback HTTP/1.1 server on raw sockets that misbehaves on request: error
// statuses, dropped connections, short bodies, ignored or wrong ranges, stalls,
// slow and endless bodies, redirects and silence. It records what the client asked for. Listens on 127.0.0.1 with an
// ephemeral port; stops and joins its threads when destroyed.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pagiro::test {

struct FaultFile {
    std::string body;
    int status = 200;              // anything else: that status with a short text, always
    int failFirst = 0;             // the first N requests get failStatus
    int failStatus = 500;
    int dropFirst = 0;             // the first N requests get half their body, then the connection closes
    bool shortBody = false;        // always half the body under the full Content-Length, then a close
    bool ignoreRange = false;      // Range is ignored: always 200 with the whole body
    bool noLength = false;         // no Content-Length: the body ends with the connection
    std::size_t stallAt = std::string::npos;  // a request from byte 0 sends this many bytes, then waits for release
    std::size_t chunk = 0;         // with chunkDelayMs: the body goes out in pieces of this size
    int chunkDelayMs = 0;
    std::string etag = "\"v1\"";   // empty: no ETag line
    std::string lastModified;      // a Last-Modified line when not empty; If-Range may name it too
    std::string location;          // not empty: a 302 to it, always
    bool endless = false;          // 200 without a length, the body over and over until the client gives up
    bool silent = false;           // the request is read and never answered
    bool rangeFromZero = false;    // a Range is answered with 206 for the whole body, from byte 0
    bool ignoreIfRange = false;    // a Range is answered with 206 whatever validator If-Range names
};

// What one request asked for.
struct SeenRequest {
    std::string range;     // the Range header's value, empty when none
    std::string ifRange;
};

class EngineFaultServer {
public:
    EngineFaultServer();
    ~EngineFaultServer();
    EngineFaultServer(const EngineFaultServer&) = delete;
    EngineFaultServer& operator=(const EngineFaultServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    void add(const std::string& path, FaultFile file);
    FaultFile file(const std::string& path) const;

    std::vector<SeenRequest> requests(const std::string& path) const;
    // Lets every stalled response, and every later one, go on.
    void releaseStalls();
    int maxOpenConnections() const { return maxOpen_.load(); }
    int openConnections() const { return open_.load(); }

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void acceptLoop();
    void serve(int socket);
    bool respond(int socket, const std::string& path, const SeenRequest& request);
    bool waitForRelease(int socket);
    // Waits up to ms unless the server stops first; false when it stops.
    bool pause(int ms);
    bool sendEndless(int socket, const std::string& body);
    bool sendAll(int socket, const char* data, std::size_t size);
    bool sendBody(int socket, const FaultFile& file, const std::string& part, std::size_t offset);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0};
    std::atomic<int> maxOpen_{0};

    mutable std::mutex mutex_;
    std::condition_variable released_;   // also told when the server stops
    bool stallsReleased_ = false;
    std::map<std::string, FaultFile> files_;
    std::map<std::string, std::vector<SeenRequest>> seen_;

    std::vector<std::unique_ptr<Connection>> connections_;   // touched by the accept thread only
    std::thread acceptThread_;
};

}  // namespace pagiro::test
