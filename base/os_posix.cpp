// base/os.h on Linux (and, but for renameat2 and pthread_setname_np's
// spelling, any POSIX system).

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "base/file_system.h"
#include "base/os.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace pagiro {
namespace {

// Runs call again while a signal interrupts it, so no caller sees EINTR.
template <class Call>
auto retryOnInterrupt(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

int fd(FileHandle file) { return static_cast<int>(file); }

int renameWithoutReplace(const char* from, const char* to) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
#endif
}

int descriptorOf(StandardStream stream) { return stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether path still names the open file: a holder may take the name away
// while it holds the lock, and the lock of a nameless file guards nothing.
bool stillNamed(int file, const std::filesystem::path& path) {
    struct stat opened {}, named {};
    return ::fstat(file, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && sameFile(opened, named);
}

}  // namespace

std::optional<Failure> openLockedFile(const std::filesystem::path& path, FileHandle& opened) {
    // Between our open and our lock the holder may have removed the name and
    // another program made it again: then try the new file.
    constexpr int attempts = 8;
    for (int attempt = 1;; ++attempt) {
        const int file =
            retryOnInterrupt([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644); });
        if (file < 0) {
            // ELOOP: the last component is a symlink.
            if (errno == ELOOP) return Failure{Cause::outsideSaveFolder, utf8FromPath(path)};
            return namingPath(fileFailure(errno), path);
        }
        // flock's lock belongs to the open file description: a second open of the
        // same file in this process is refused as another process's would be.
        if (retryOnInterrupt([&] { return ::flock(file, LOCK_EX | LOCK_NB); }) != 0) {
            const int error = errno;
            ::close(file);
            if (error == EWOULDBLOCK) return Failure{Cause::fileBusy, {}};
            return fileFailure(error);
        }
        if (stillNamed(file, path)) {
            opened = static_cast<FileHandle>(file);
            return std::nullopt;
        }
        ::close(file);
        if (attempt == attempts) return Failure{Cause::fileBusy, {}};
    }
}

std::optional<Failure> removeLockedFile(FileHandle file, const std::filesystem::path& path) {
    // Only our own file: a name given since to another holder's stays.
    if (!stillNamed(fd(file), path)) return std::nullopt;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fileFailure(errno);
    return std::nullopt;
}

std::optional<Failure> closeFile(FileHandle file) {
    // Closing the last descriptor of the description releases the lock. Not
    // made again on EINTR: Linux has let go of the descriptor by then.
    if (::close(fd(file)) != 0 && errno != EINTR) return fileFailure(errno);
    return std::nullopt;
}

std::optional<Failure> fileSize(FileHandle file, std::int64_t& bytes) {
    struct stat info {};
    if (::fstat(fd(file), &info) != 0) return fileFailure(errno);
    bytes = static_cast<std::int64_t>(info.st_size);
    return std::nullopt;
}

std::optional<Failure> truncateFile(FileHandle file, std::int64_t bytes) {
    if (retryOnInterrupt([&] { return ::ftruncate(fd(file), static_cast<off_t>(bytes)); }) != 0) {
        return fileFailure(errno);
    }
    return std::nullopt;
}

std::optional<Failure> writeSome(FileHandle file, const void* data, std::size_t size,
                                 std::optional<std::int64_t> position, std::size_t& written) {
    const ssize_t count = retryOnInterrupt([&] {
        return position ? ::pwrite(fd(file), data, size, static_cast<off_t>(*position)) : ::write(fd(file), data, size);
    });
    if (count < 0) return fileFailure(errno);
    written = static_cast<std::size_t>(count);
    return std::nullopt;
}

std::optional<Failure> readSome(FileHandle file, void* data, std::size_t size, std::int64_t position,
                                std::size_t& read) {
    const ssize_t count = retryOnInterrupt([&] { return ::pread(fd(file), data, size, static_cast<off_t>(position)); });
    if (count < 0) return fileFailure(errno);
    read = static_cast<std::size_t>(count);
    return std::nullopt;
}

std::optional<FileIdentity> fileIdentityOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<Failure> renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (renameWithoutReplace(from.c_str(), to.c_str()) == 0) return std::nullopt;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // A file system that refuses the flag: a second name for the file
        // fails as well when the target exists, in one step, so nothing is
        // replaced in the moment between a test and a move.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return std::nullopt;
            return fileFailure(errno);
        }
        error = errno;
    }
    if (error == EEXIST || error == ENOTEMPTY) return Failure{Cause::renameRefused, {}};
    return namingPath(fileFailure(error), to);
}

std::optional<Failure> removeFile(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return fileFailure(errno);
    return std::nullopt;
}

Failure fileFailure(int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) return Failure{Cause::diskFull, {}};
    const bool refused = errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS;
    return Failure{refused ? Cause::permissionDenied : Cause::diskError, std::generic_category().message(errorNumber)};
}

bool ownedByThisUser(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

void nameThisThread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

void lowerPriorityOfThisThread() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

bool isTerminal(StandardStream stream) { return ::isatty(descriptorOf(stream)) == 1; }

std::optional<std::size_t> terminalColumns(StandardStream stream) {
    struct winsize size {};
    if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
    return size.ws_col;
}

namespace {

// The pipe the handler writes to; -1 when no StopRequests exists.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Byte 0 asks the watcher to end; any other byte is a signal's number.
constexpr unsigned char endWatching = 0;

extern "C" void onStopSignal(int signal) {
    const int savedErrno = errno;
    const int pipe = handlerPipe.load();
    if (pipe >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // Non-blocking: with the pipe full, a request is pending already.
        [[maybe_unused]] const ssize_t written = ::write(pipe, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

// The handler only writes the signal's number to a pipe (async-signal-safe);
// the watcher thread reads it, records it and wakes the caller.
struct StopRequests::Watch {
    std::function<void()> wake;
    std::atomic<int> received{0};
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
    std::thread watcher;

    void run() {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t got = ::read(readEnd, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got != 1 || byte == endWatching) return;
            int none = 0;
            received.compare_exchange_strong(none, static_cast<int>(byte));
            wake();
        }
    }
};

StopRequests::StopRequests(std::function<void()> wake) : watch_(std::make_unique<Watch>()) {
    Watch& w = *watch_;
    w.wake = std::move(wake);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    w.readEnd = ends[0];
    w.writeEnd = ends[1];
    ::fcntl(w.writeEnd, F_SETFL, ::fcntl(w.writeEnd, F_GETFL) | O_NONBLOCK);
    int expected = -1;
    if (!handlerPipe.compare_exchange_strong(expected, w.writeEnd)) {
        ::close(w.readEnd);
        ::close(w.writeEnd);
        throw std::logic_error("StopRequests: one at a time");
    }
    w.watcher = std::thread([&w] { w.run(); });

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads and waits of other threads go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &w.previousInt);
    ::sigaction(SIGTERM, &action, &w.previousTerm);
}

StopRequests::~StopRequests() {
    Watch& w = *watch_;
    ::sigaction(SIGINT, &w.previousInt, nullptr);
    ::sigaction(SIGTERM, &w.previousTerm, nullptr);
    handlerPipe.store(-1);
    // No handler writes any more: the last byte may wait for room.
    ::fcntl(w.writeEnd, F_SETFL, ::fcntl(w.writeEnd, F_GETFL) & ~O_NONBLOCK);
    const unsigned char byte = endWatching;
    while (::write(w.writeEnd, &byte, 1) < 0 && errno == EINTR) {
    }
    w.watcher.join();
    ::close(w.writeEnd);
    ::close(w.readEnd);
}

int StopRequests::received() const { return watch_->received.load(); }

namespace {

pid_t pidOf(ChildId child) { return static_cast<pid_t>(child); }

// What posix_spawn's file actions need freed, freed whatever happens.
struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

extern "C" char** environ;

std::optional<Failure> startChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& extraEnvironment, ChildId& child,
                                  FileHandle& channel) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fileFailure(errno);
    SpawnActions spawn;
    // dup2 onto 0 and 1 clears close-on-exec there; every other descriptor
    // of ours keeps it and stays out of the child.
    posix_spawn_file_actions_adddup2(&spawn.actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> arguments0{program.string()};
    arguments0.insert(arguments0.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments0) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment = extraEnvironment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        const auto named = [&](const std::string& extra) {
            const std::size_t equals = extra.find('=');
            return entry.substr(0, entry.find('=')) == std::string_view(extra).substr(0, equals);
        };
        if (std::none_of(extraEnvironment.begin(), extraEnvironment.end(), named)) environment.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &spawn.actions, nullptr, argv.data(), envp.data());
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        Failure failure = fileFailure(error);
        failure.detail = utf8FromPath(program) + ": " + failure.detail;
        return failure;
    }
    child = static_cast<ChildId>(pid);
    channel = static_cast<FileHandle>(ends[0]);
    return std::nullopt;
}

// Never for a process id of 0 or below: kill(-1) would end every process
// this user may signal.
void killChild(ChildId child) {
    if (pidOf(child) > 0) ::kill(pidOf(child), SIGKILL);
}

void reapChild(ChildId child) {
    if (pidOf(child) <= 0) return;
    int status = 0;
    retryOnInterrupt([&] { return ::waitpid(pidOf(child), &status, 0); });
}

std::optional<Failure> sendAll(FileHandle channel, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = retryOnInterrupt([&] { return ::send(fd(channel), data.data(), data.size(), MSG_NOSIGNAL); });
        if (sent < 0) return fileFailure(errno);
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return std::nullopt;
}

std::optional<Failure> receiveSome(FileHandle channel, void* data, std::size_t size, std::size_t& received) {
    const ssize_t count = retryOnInterrupt([&] { return ::recv(fd(channel), data, size, 0); });
    if (count < 0) return fileFailure(errno);
    received = static_cast<std::size_t>(count);
    return std::nullopt;
}

void endChannel(FileHandle channel) {
    if (channel != FileHandle::none) ::shutdown(fd(channel), SHUT_RDWR);
}

std::filesystem::path thisProgram() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

FileHandle takeStandardOutput() {
    const int moved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    return static_cast<FileHandle>(moved);
}

void lowestPriorityForThisProcess() {
    ::setpriority(PRIO_PROCESS, 0, 19);
#ifdef SCHED_IDLE
    // Weighed far below even nice 19, so that a busy download on a machine of
    // two cores gives it next to nothing; threads started later inherit it.
    const sched_param none{};
    ::sched_setscheduler(0, SCHED_IDLE, &none);
#endif
}

std::optional<std::chrono::milliseconds> processorTimeOf(ChildId child) {
    if (child == ChildId::none) return std::nullopt;
    const std::string stat = "/proc/" + std::to_string(static_cast<long long>(child)) + "/stat";
    const int file = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    char text[1024];
    const ssize_t got = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    // "pid (name) state ...": the name may hold anything, spaces and
    // parentheses included, so the fields are counted from its last ')'.
    const char* after = std::strrchr(text, ')');
    if (!after) return std::nullopt;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) {
        return std::nullopt;
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return std::nullopt;
    return std::chrono::milliseconds((user + system) * 1000ULL / static_cast<unsigned long long>(ticks));
}

std::optional<int> runnableThreads() {
    // "0.52 0.58 0.59 2/231 12345": running/all, then the last process id.
    const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    char text[128];
    const ssize_t got = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    int running = 0;
    int all = 0;
    if (std::sscanf(text, "%*f %*f %*f %d/%d", &running, &all) != 2 || running < 1) return std::nullopt;
    return running;
}

}  // namespace pagiro
