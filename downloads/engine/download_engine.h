#pragma once
// The background download engine: one DownloadEngine per program, one Download
// per task. Transfers run on the engine's own threads (one thread drives every
// transfer through libcurl's multi interface, a second one delivers events), so
// the number of threads does not grow with the number of tasks.
//
// Threads: a Download is used by one program thread at a time (the GUI thread
// in the program), like any other object; the engine's threads never touch the
// Download object itself. Every call below returns promptly, also while an
// event callback is blocked, and also from inside an event callback.
//
// Events: collected while libcurl works and delivered afterwards, in order per
// transfer, on the engine's delivery thread (never on the caller's thread, never
// on the thread that drives libcurl). A callback may block for seconds: the
// transfers keep moving meanwhile, and later events simply wait their turn.
//
// Shut-down: destroy (or drop) every Download first, then the engine. The
// engine joins its delivery thread, so a callback that waits for the thread
// destroying the engine must stop waiting before that (answer at once).

#include <cstdint>
#include <functional>
#include <memory>

#include "web/text.h"

namespace pagiro {

// The event numbers an eventCallback receives as eventType. Any other number
// the program may ignore.
struct EngineEvent {
    // Once per run, value: the total size. A body without a length reports its
    // size at its end, just before transferEnded.
    static constexpr int sizeKnown = 3;
    // The last event of a run, value: the total size when the file is complete,
    // else the bytes done (stopped, destroyed or failed).
    static constexpr int transferEnded = 4;
    // A connection began another range (a retry), value: its start position.
    static constexpr int nextRange = 7;
    // A connection ended, value: the position reached.
    static constexpr int connectionEnded = 8;
    // The transfer gave up, value: the position reached; transferEnded follows.
    static constexpr int connectionFailed = 9;
    // localFile was there when a fresh run began; the run writes it anew.
    static constexpr int fileExists = 18;
};

// (eventType, source, value, value2, taskId) -> int. The engine ignores the
// result; source and value2 are 0.
using EngineEventCallback = std::function<int(int eventType, int source, std::int64_t value,
                                              std::int64_t value2, int taskId)>;
// Kept for the shape of TaskParam; the engine sends no messages.
using EngineMessageCallback = std::function<int(int messageType, const Text& message)>;

// What one transfer is to do, 20 fields in this order. url and localFile are
// system text (code page 936); localFile becomes a file name through
// fileSystemName.
struct TaskParam {
    static constexpr int modeDownload = 4096;

    int mode = 1;                  // every mode downloads
    Text url;                      // http or https
    Text localFile;
    Text ftpUser = "anonymous";    // FTP and uploads only: not used
    Text ftpPassword = "guest@example.com";
    int connections = 1;           // served with one connection
    int speedLimit = 0;            // bytes per second, 0: none
    int connectTimeout = 20000;    // ms
    int sendTimeout = 20000;       // ms, not used: requests are small
    int receiveTimeout = 20000;    // ms without a byte before the connection counts as failed
    int stopWait = 1000;           // ms; stopTask never needs to wait
    int blockSize = 20480;         // not used: bytes go straight to the file
    int uploadBlockSize = 1024;    // uploads only: not used
    EngineMessageCallback messageCallback;
    EngineEventCallback eventCallback;
    Text ftpRenameTo;              // FTP only: not used
    int ftpTransferType = 1;       // FTP only: not used
    Text ftpBinaryExtensions = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";  // FTP only: not used
    Text proxy;                    // empty: no proxy (nor one from the environment)
    Text referer;                  // empty: none sent
};

class EngineCore;
struct EngineRun;

// Owns the engine's two threads and the libcurl multi handle. Destroyed last.
class DownloadEngine {
public:
    // maxHostConnections: transfers running at once against one host and port;
    // the others wait inside the engine (their tasks count as running).
    explicit DownloadEngine(int maxHostConnections = 8);
    ~DownloadEngine();
    DownloadEngine(const DownloadEngine&) = delete;
    DownloadEngine& operator=(const DownloadEngine&) = delete;

    // receiveBufferBytes: libcurl's receive buffer; retryWaitMs: the wait
    // before the first retry, doubled for each further one; retryCount: retries
    // of a transfer after a transient failure (connect error, reset, receive
    // timeout, short body, status 5xx). 0 means the default (libcurl's buffer,
    // 1000 ms, 3 retries); a negative retryCount means no retries. Applies to
    // runs started afterwards.
    void setNetworkOptions(int receiveBufferBytes, int retryWaitMs, int retryCount);

private:
    friend class Download;
    std::shared_ptr<EngineCore> core_;
};

// One task's engine object: holds at most one transfer (a run). Movable; a
// default-constructed Download is bound to no engine and every call on it
// fails. Destroying it destroys its run (see destroy).
class Download {
public:
    Download() = default;
    explicit Download(DownloadEngine& engine);
    ~Download();
    Download(Download&& other) noexcept;
    Download& operator=(Download&& other) noexcept;
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

private:
    friend bool addTask(Download&, const TaskParam&);
    friend bool stopTask(Download&, Bytes&, int);
    friend bool resumeTask(Download&, const TaskParam&, const Bytes&);
    friend std::int64_t speed(Download&);
    friend std::int64_t doneLength(const Download&);
    friend int taskId(const Download&);
    friend void destroy(Download&);

    bool holdsRun() const;

    std::shared_ptr<EngineCore> core_;
    std::shared_ptr<EngineRun> run_;
};

// Starts a fresh run writing param.localFile from its first byte. False when
// the Download holds a run already (until that run's transferEnded has been
// delivered) or is bound to no engine.
bool addTask(Download& download, const TaskParam& param);

// Stops the running transfer and releases it: resumeData is replaced with the
// data resumeTask needs, taskId gives -1 at once, and the run's transferEnded
// (value: bytes done) is still delivered. mode selects nothing. False, with
// resumeData untouched, when no transfer runs, also when the run has already
// ended by itself and only its events are still being delivered.
bool stopTask(Download& download, Bytes& resumeData, int mode = 2);

// Starts a new run that goes on writing param.localFile from where resumeData
// left it (a Range request with If-Range; a server that answers with the whole
// file restarts it from 0). False when a run is held, or when resumeData is
// empty, truncated, of another format, or for another address or file.
bool resumeTask(Download& download, const TaskParam& param, const Bytes& resumeData);

// Bytes received since the previous call; 0 without a transfer.
std::int64_t speed(Download& download);

// Bytes of the file done, those of earlier (paused) runs included; 0 without a
// transfer (never started, stopped, or its transferEnded delivered).
std::int64_t doneLength(const Download& download);

// The identity of the held run (engine-wide, never reused), -1 when none.
// A run keeps it until the delivery of its transferEnded has returned, unless
// it was stopped or destroyed first.
int taskId(const Download& download);

// Stops without resume data; no event of the run is delivered after this
// returns, except one whose delivery had already begun (it runs to its end).
// Allowed from inside that run's own events. Never waits.
void destroy(Download& download);

}  // namespace pagiro
