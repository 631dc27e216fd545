#pragma once
// Runs a handler from another thread on the GUI thread, as a posted event, and
// lets the calling thread wait until it has run. A GUI thread busy elsewhere
// (sleeping, in a nested event loop) simply runs it later. Once closed, every
// waiting caller is released without its handler, and later calls return at
// once: the GUI thread is about to stop answering.

#include <condition_variable>
#include <functional>
#include <mutex>

#include <QObject>

namespace pagiro {

class GuiHandOver {
public:
    // Made on the GUI thread: that is where handlers run. Destroyed only once
    // no caller is left inside run (the engine is gone by then).
    GuiHandOver() = default;
    ~GuiHandOver() = default;
    GuiHandOver(const GuiHandOver&) = delete;
    GuiHandOver& operator=(const GuiHandOver&) = delete;

    // Any thread. On the GUI thread itself the handler runs at once.
    void run(const std::function<void()>& handler);
    // GUI thread.
    void close();
    bool closed();

private:
    struct Waiting;
    void deliver(Waiting& waiting);

    // Receives the posted calls; pending ones die with it.
    QObject receiver_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool running_ = false;  // a handler is running on the GUI thread
};

}  // namespace pagiro
