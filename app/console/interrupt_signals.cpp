#include "app/console/interrupt_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace pagiro {
namespace {

// The pipe the handler writes to; -1 when no InterruptSignals exists.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Byte 0 asks the watcher to end; any other byte is a signal's number.
constexpr unsigned char endWatching = 0;

extern "C" void onStopSignal(int signal) {
    const int savedErrno = errno;
    const int fd = handlerPipe.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // Non-blocking: with the pipe full, a signal is pending already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

InterruptSignals::InterruptSignals(std::function<void()> wake) : wake_(std::move(wake)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    ::fcntl(writeEnd_, F_SETFL, ::fcntl(writeEnd_, F_GETFL) | O_NONBLOCK);
    int expected = -1;
    if (!handlerPipe.compare_exchange_strong(expected, writeEnd_)) {
        ::close(readEnd_);
        ::close(writeEnd_);
        throw std::logic_error("InterruptSignals: one at a time");
    }
    watcher_ = std::thread([this] { watch(); });

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads and waits of other threads go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
}

InterruptSignals::~InterruptSignals() {
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    handlerPipe.store(-1);
    // No handler writes any more: the last byte may wait for room.
    ::fcntl(writeEnd_, F_SETFL, ::fcntl(writeEnd_, F_GETFL) & ~O_NONBLOCK);
    const unsigned char byte = endWatching;
    while (::write(writeEnd_, &byte, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
    ::close(writeEnd_);
    ::close(readEnd_);
}

void InterruptSignals::watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(readEnd_, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1 || byte == endWatching) return;
        int none = 0;
        received_.compare_exchange_strong(none, static_cast<int>(byte));
        wake_();
    }
}

}  // namespace pagiro
