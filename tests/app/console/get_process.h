/*
 * Runs the built pagiro-get program (PAGIRO_GET_PROGRAM) as a child through posix_spawn, so a test
 * can read its exit code, stdout and stderr, and can signal or kill it. The constructor spawns the
 * child at once. A task started with std::async then reaps it with waitpid and holds the raw
 * status in a future. exitCode takes that status from the future, so it should return a result at
 * most once per process. If the object is destroyed while the child still runs, the child is
 * killed and reaped first, so a test leaves no process behind.
 */
#pragma once
// The real pagiro-get program as a process of its own, for what only a
// process shows: its exit code, its streams, and being killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Passed to posix_spawn, so the child gets the test's own environment.
extern char** environ;

namespace pagiro::test {

// A pagiro-get process.
class Process {
public:
    // Its stdout and stderr as streams sets them up.
    Process(const std::vector<std::string>& args, const std::function<void(posix_spawn_file_actions_t&)>& streams) {
        start(args, streams);
    }
    // Its stdout and stderr in files.
    Process(const std::vector<std::string>& args, const std::filesystem::path& folder)
        : outFile_(folder / "stdout.txt"), errFile_(folder / "stderr.txt") {
        // The files are opened in the child on descriptors 1 and 2 and truncated, so each run
        // leaves only its own output for out() and err() to read.
        start(args, [this](posix_spawn_file_actions_t& actions) {
            posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        });
    }
    ~Process() {
        // The zero wait only checks whether the waiting task has already reaped the child.
        if (spawned_ && exited_.valid() && exited_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ::kill(pid_, SIGKILL);
            exited_.wait();
        }
    }

    bool spawned() const { return spawned_; }
    void signal(int number) const { ::kill(pid_, number); }
    // The exit code; nothing when it did not exit by itself before the deadline.
    std::optional<int> exitCode(std::chrono::seconds deadline = std::chrono::seconds(60)) {
        // On a timeout the future stays valid, so a later call can wait again.
        if (!spawned_ || exited_.wait_for(deadline) != std::future_status::ready) return std::nullopt;
        const int status = exited_.get();
        // A child ended by a signal reports 1000 plus the signal number, for example 1009 for
        // SIGKILL, which keeps it apart from a real exit status of 0 to 255.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    std::string out() const { return text(outFile_); }
    std::string err() const { return text(errFile_); }

private:
    void start(const std::vector<std::string>& args, const std::function<void(posix_spawn_file_actions_t&)>& streams) {
        std::vector<std::string> all = {PAGIRO_GET_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv points into the strings of all, which outlive the posix_spawn call. data() is used
        // because argv needs non-const pointers.
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        streams(actions);
        spawned_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (spawned_) {
            exited_ = std::async(std::launch::async, [pid = pid_] {
                int status = 0;
                // waitpid is retried only when a signal interrupts it. Any other error ends the
                // loop with status still 0.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                return status;
            });
        }
    }

    static std::string text(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    pid_t pid_ = -1;
    bool spawned_ = false;
    std::future<int> exited_;
};

}  // namespace pagiro::test
