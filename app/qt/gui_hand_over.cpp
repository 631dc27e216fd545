#include "app/qt/gui_hand_over.h"

#include <memory>

#include <QThread>

namespace pagiro {

// Shared with the posted call, which may outlive the wait after a close. The
// handler itself lives in the waiting caller's frame and is touched only while
// that caller still waits.
struct GuiHandOver::Waiting {
    const std::function<void()>* handler = nullptr;
    bool done = false;
};

void GuiHandOver::run(const std::function<void()>& handler) {
    if (QThread::currentThread() == receiver_.thread()) {
        if (!closed()) handler();
        return;
    }
    auto waiting = std::make_shared<Waiting>();
    waiting->handler = &handler;
    std::unique_lock lock(mutex_);
    if (closed_) return;
    QMetaObject::invokeMethod(
        &receiver_, [this, waiting] { deliver(*waiting); }, Qt::QueuedConnection);
    // A handler already running may still use the caller's frame, so a close
    // releases the caller only between handlers.
    changed_.wait(lock, [&] { return waiting->done || (closed_ && !running_); });
}

void GuiHandOver::deliver(Waiting& waiting) {
    {
        const std::lock_guard lock(mutex_);
        if (closed_) return;
        running_ = true;
    }
    (*waiting.handler)();
    {
        const std::lock_guard lock(mutex_);
        running_ = false;
        waiting.done = true;
    }
    changed_.notify_all();
}

bool GuiHandOver::closed() {
    const std::lock_guard lock(mutex_);
    return closed_;
}

void GuiHandOver::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace pagiro
