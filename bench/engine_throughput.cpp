// Tiles from a loopback server through the download engine, beside the same
// files fetched by `curl --parallel --parallel-max 8` and `aria2c -j 8`.
//
// Every program runs as a child process against one server process, so each
// one's wall time, CPU time and peak memory come from its own rusage. The
// engine's client hands every event to a second thread and waits for it, as
// the program does; a second engine run keeps that thread busy 1 s out of 2.
//
//   engine_throughput                 the whole comparison (504 and 2,520 files)
//   engine_throughput 300 1000        other file counts
// The --serve and --client modes are the child processes of the comparison.

#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "downloads/engine/download_engine.h"
#include "support/event_hand_over.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int maxFiles = 2520;

// 20 to 80 KB, the same for every run.
std::size_t tileSize(int index) {
    std::mt19937 random(static_cast<unsigned>(index) * 2654435761u);
    return 20 * 1024 + random() % (60 * 1024 + 1);
}

// ---- the server process ----

int serve(int portPipe) {
    std::string block(80 * 1024 + 1, '\0');
    std::mt19937 random(7);
    for (char& c : block) c = static_cast<char>(random());
    httplib::Server server;
    // One worker per open connection; the three clients keep up to 8 each.
    server.new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(32).release(); };
    server.set_keep_alive_max_count(100000);
    server.Get(R"(/f/(\d+)\.png)", [&](const httplib::Request& request, httplib::Response& response) {
        const int index = std::atoi(request.matches[1].str().c_str());
        std::string body = block.substr(0, tileSize(index));
        std::memcpy(body.data(), &index, sizeof index);
        response.set_content(std::move(body), "image/png");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (::write(portPipe, &port, sizeof port) != sizeof port) return 1;
    ::close(portPipe);
    server.listen_after_bind();
    return 0;
}

// ---- the engine client process ----

struct Event {
    int type;
    std::int64_t value;
    int taskId;
};

// The program's hand-over: the engine's thread waits until the "GUI" has handled the event.
using Handover = pagiro::test::EventHandOver<Event>;

int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return -1;
}

int client(int files, int port, const std::string& outDir, bool busyGui) {
    pagiro::DownloadEngine engine;
    engine.setNetworkOptions(20480, 0, 0);
    Handover handover;
    std::vector<pagiro::Download> downloads;
    downloads.reserve(files);
    std::unordered_map<int, int> taskOfRun;
    std::vector<std::int64_t> totals(files, -1);
    const pagiro::EngineEventCallback callback = [&handover](int type, int, std::int64_t value, std::int64_t, int id) {
        handover.deliver({type, value, id});
        return 0;
    };
    for (int i = 0; i < files; ++i) {
        pagiro::TaskParam param;
        param.mode = pagiro::TaskParam::modeDownload;
        param.url = "http://127.0.0.1:" + std::to_string(port) + "/f/" + std::to_string(i) + ".png";
        param.localFile = outDir + "/" + std::to_string(i) + ".png.tmp";
        param.eventCallback = callback;
        downloads.emplace_back(engine);
        pagiro::addTask(downloads.back(), param);
        taskOfRun[pagiro::taskId(downloads.back())] = i;
    }
    int peakThreads = threadCount();
    int finished = 0;
    int failed = 0;
    const auto start = Clock::now();
    auto nextSample = start;
    while (finished + failed < files) {
        if (busyGui && (Clock::now() - start) % std::chrono::seconds(2) >= std::chrono::seconds(1)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));   // the GUI thread queues a batch
        }
        const auto event = handover.take(std::chrono::milliseconds(10));
        if (!event) continue;
        const auto found = taskOfRun.find(event->taskId);
        if (found != taskOfRun.end()) {
            if (event->type == pagiro::EngineEvent::sizeKnown) totals[found->second] = event->value;
            if (event->type == pagiro::EngineEvent::connectionFailed) ++failed;
            if (event->type == pagiro::EngineEvent::transferEnded && event->value == totals[found->second]) ++finished;
        }
        handover.handled();
        if (Clock::now() >= nextSample) {
            peakThreads = std::max(peakThreads, threadCount());
            nextSample += std::chrono::milliseconds(200);
        }
    }
    peakThreads = std::max(peakThreads, threadCount());
    std::printf("%d %d %d\n", finished, failed, peakThreads);
    return 0;
}

// ---- the comparison ----

struct Measure {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKiB = 0;
    std::string output;
};

Measure runChild(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        std::_Exit(127);
    }
    ::close(out[1]);
    Measure measure;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) measure.output.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    measure.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    measure.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    measure.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) measure.output += " (exit status " + std::to_string(status) + ")";
    return measure;
}

std::string url(int port, int index) {
    return "http://127.0.0.1:" + std::to_string(port) + "/f/" + std::to_string(index) + ".png";
}

// Files present with the right size.
int completeFiles(const fs::path& dir, int files, const std::string& suffix) {
    int complete = 0;
    for (int i = 0; i < files; ++i) {
        std::error_code error;
        const auto size = fs::file_size(dir / (std::to_string(i) + suffix), error);
        if (!error && size == tileSize(i)) ++complete;
    }
    return complete;
}

void report(const char* name, const Measure& m, const Measure& curl, int complete, int files, const std::string& extra) {
    std::printf("  %-16s wall %6.2f s (%4.2fx curl)  cpu %6.2f s (%4.2fx curl)  peak %6.1f MiB  files %d/%d%s\n", name,
                m.wallSeconds, m.wallSeconds / curl.wallSeconds, m.cpuSeconds, m.cpuSeconds / curl.cpuSeconds,
                static_cast<double>(m.peakKiB) / 1024.0, complete, files, extra.c_str());
}

void compare(const std::string& self, int port, int files, const fs::path& root) {
    std::printf("%d files of 20-80 KB, 8 connections\n", files);
    auto fresh = [&](const char* name) {
        const fs::path dir = root / (std::to_string(files) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    };

    const fs::path curlDir = fresh("curl");
    const fs::path curlConfig = root / "curl.cfg";
    {
        std::ofstream config(curlConfig);
        for (int i = 0; i < files; ++i) {
            config << "url = \"" << url(port, i) << "\"\noutput = \"" << (curlDir / (std::to_string(i) + ".png")).string() << "\"\n";
        }
    }
    const Measure curl = runChild({"curl", "--parallel", "--parallel-max", "8", "--no-progress-meter", "-K", curlConfig.string()});

    const fs::path engineDir = fresh("engine");
    const Measure engine = runChild({self, "--client", std::to_string(files), std::to_string(port), engineDir.string()});
    const fs::path busyDir = fresh("engine-busy");
    const Measure busy =
        runChild({self, "--client", std::to_string(files), std::to_string(port), busyDir.string(), "--busy"});

    const fs::path ariaDir = fresh("aria2");
    const fs::path ariaInput = root / "aria2.txt";
    {
        std::ofstream input(ariaInput);
        for (int i = 0; i < files; ++i) input << url(port, i) << "\n  out=" << i << ".png\n";
    }
    const Measure aria = runChild({"aria2c", "-q", "-j", "8", "-i", ariaInput.string(), "-d", ariaDir.string(),
                                   "--allow-overwrite=true", "--auto-file-renaming=false", "--file-allocation=none",
                                   "--summary-interval=0", "--console-log-level=error"});

    auto threads = [](const Measure& m) {
        int finished = 0, failed = 0, peak = 0;
        std::sscanf(m.output.c_str(), "%d %d %d", &finished, &failed, &peak);
        return "  threads " + std::to_string(peak) + (failed ? ", failed " + std::to_string(failed) : std::string());
    };
    report("curl", curl, curl, completeFiles(curlDir, files, ".png"), files, "");
    report("aria2c", aria, curl, completeFiles(ariaDir, files, ".png"), files, "");
    report("engine", engine, curl, completeFiles(engineDir, files, ".png.tmp"), files, threads(engine));
    report("engine, busy GUI", busy, curl, completeFiles(busyDir, files, ".png.tmp"), files,
           threads(busy) + "  (" + std::to_string(busy.wallSeconds / engine.wallSeconds).substr(0, 4) + "x free GUI)");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--client" && args.size() >= 4) {
        return client(std::min(std::atoi(args[1].c_str()), maxFiles), std::atoi(args[2].c_str()), args[3],
                      args.size() > 4 && args[4] == "--busy");
    }
    std::vector<int> counts;
    for (const std::string& arg : args) counts.push_back(std::min(std::atoi(arg.c_str()), maxFiles));
    if (counts.empty()) counts = {504, 2520};

    int portPipe[2];
    if (::pipe(portPipe) != 0) return 1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(portPipe[0]);
        std::_Exit(serve(portPipe[1]));
    }
    ::close(portPipe[1]);
    int port = 0;
    if (::read(portPipe[0], &port, sizeof port) != sizeof port || port <= 0) return 1;
    ::close(portPipe[0]);

    char rootTemplate[] = "/tmp/pagiro-engine-bench-XXXXXX";
    const fs::path root = ::mkdtemp(rootTemplate);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const int files : counts) compare(self, port, files, root);

    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    fs::remove_all(root);
    return 0;
}
