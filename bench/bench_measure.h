#pragma once
// What the benchmarks measure with: wall and CPU time of a piece of work in
// this process, and of another program run as a user would run it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pagiro::bench {

using Clock = std::chrono::steady_clock;

inline double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

inline double cpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
// This thread only: the client of a download, or the writing of a PDF.
inline double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
// Every thread, a loopback server's included.
inline double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

inline double ms(const timeval& time) { return static_cast<double>(time.tv_sec) * 1e3 + time.tv_usec / 1e3; }
// User and system time of the children that ended and were waited for so far.
inline double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall time and CPU time of one piece of work.
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
    double processCpuMs = 0;
};

template <typename Work>
Cost measure(Work&& work) {
    const auto wallStart = Clock::now();
    const double cpuStart = threadCpuMs();
    const double processStart = processCpuMs();
    work();
    return {milliseconds(Clock::now() - wallStart), threadCpuMs() - cpuStart, processCpuMs() - processStart};
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double kb(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1024; }

// The program's path in PATH; empty when it is not installed.
inline std::string findProgram(const std::string& name) {
    const char* const path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// Wall time and the CPU time (user and system) of the program and of every
// process it waited for, or nothing when it failed. Its output goes to
// output (both streams), or nowhere.
inline std::optional<Cost> runProgram(const std::vector<std::string>& arguments,
                                      const std::filesystem::path& output = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    const double wall = milliseconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    const double cpu = ms(usage.ru_utime) + ms(usage.ru_stime);
    return Cost{wall, cpu, cpu};
}

}  // namespace pagiro::bench
