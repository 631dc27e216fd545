// Tiles from a fast loopback server (nginx, started by scripts/bench-peers)
// through the download engine, beside the same files fetched by
// `curl --parallel --parallel-max 8` and `aria2c -j 8`.
//
// Every client runs as a child process of its own, so each one's wall time,
// CPU time and peak memory come from its own rusage; the runs take turns and
// the median of each is compared. The engine's client hands every event to a
// second thread without waiting, as the window does.
//
//   engine_throughput --tiles DIR                 writes the tiles to serve (DIR/f/<i>.png)
//   engine_throughput --free-port                 prints a loopback port nobody listens on
//   engine_throughput --port PORT [COUNT...]      the comparison (504 and 2,520 files)
//       [--runs N] [--peer NAME PROGRAM]          N runs each (3); PROGRAM: another client
//                                                 speaking --client, e.g. an earlier engine's
//   engine_throughput --client FILES PORT DIR     the engine's client process

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "downloads/engine/download_engine.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Tiles 0 to 2519 are the only ones --tiles writes, so both the client mode and the counts given
// on the command line are held to this many, and every requested URL then names a file the server
// has.
constexpr int maxFiles = 2520;

// 20 to 80 KB, the same for every run.
std::size_t tileSize(int index) {
    // Seeded from the index alone, so writeTiles and completeFiles, each running in its own
    // process, compute the same size for the same tile without sharing any state.
    std::mt19937 random(static_cast<unsigned>(index) * 2654435761u);
    // The remainder is 0 to 61,440, so a tile is 20,480 to 81,920 bytes, both ends included.
    return 20 * 1024 + random() % (60 * 1024 + 1);
}

std::string url(int port, int index) {
    return "http://127.0.0.1:" + std::to_string(port) + "/f/" + std::to_string(index) + ".png";
}

// ---- what the script needs before nginx starts

// Noise in a PNG's frame (signature, IHDR, one chunk, IEND), which is what
// the engine checks of a finished tile.
int writeTiles(const fs::path& dir) {
    fs::create_directories(dir / "f");
    // One byte longer than the largest chunk data plus the 4 bytes taken after it, so every
    // substring taken below stays inside the block.
    std::string block(80 * 1024 + 1, '\0');
    std::mt19937 random(7);
    for (char& c : block) c = static_cast<char>(random());
    const std::string head = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x01\0\x08\x02\0\0\0", 29);
    const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    for (int i = 0; i < maxFiles; ++i) {
        const std::size_t size = tileSize(i);
        // The frame around the data is 57 bytes: 33 for the signature, IHDR and its CRC, 12 for
        // this chunk's length, type and CRC, and 12 for IEND. A 20,480-byte tile therefore holds
        // 20,423 bytes of noise.
        const auto noise = static_cast<std::uint32_t>(size - 33 - 12 - 12);
        std::string tile = head + block.substr(0, 4);  // the CRC: nobody checks it
        for (const int shift : {24, 16, 8, 0}) tile += static_cast<char>(noise >> shift);
        tile += "noIs";
        tile.append(block, 0, noise);
        // Offset 41 is 33 + 4 (length) + 4 (type), the first data byte. Writing the index there
        // makes every tile's contents differ even though all of them are cut from the same block.
        std::memcpy(tile.data() + 41, &i, sizeof i);
        // These 4 bytes stand as the chunk's CRC.
        tile.append(block, noise, 4);
        tile += end;
        std::ofstream out(dir / "f" / (std::to_string(i) + ".png"), std::ios::binary);
        out.write(tile.data(), static_cast<std::streamsize>(tile.size()));
        // The first file that cannot be written ends the run with status 1, and later tiles are
        // not attempted.
        if (!out) return 1;
    }
    return 0;
}

// Binding to port 0 on loopback lets the kernel choose a free port, and getsockname reads back
// which one it chose. Closing the socket frees the port again, so the script can then hand it to a
// server that is not listening yet.
int printFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    ::close(fd);
    return 0;
}

// ---- the engine's client process

// The window's hand-over: the engine's thread posts the event and goes on;
// the "GUI" thread takes the events in order.
class PostingListener final : public pagiro::EngineListener {
public:
    // Runs on the engine's thread. The event is queued under the lock, and the waiter is woken
    // only after the lock is released, so the engine never waits on the consumer.
    void onEngineEvent(const pagiro::EngineEvent& event) override {
        {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        posted_.notify_one();
    }
    // Blocks until at least one event is queued, then returns the events in the order they were
    // posted.
    pagiro::EngineEvent take() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return !events_.empty(); });
        pagiro::EngineEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<pagiro::EngineEvent> events_;
};

// Reads the kernel's thread count from the "Threads:" line. The 8 skips that label, and atoi skips
// the whitespace after it. Returns -1 when the line is absent, for example where /proc does not
// exist.
int threadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
    }
    return -1;
}

// Queues every file before taking any event, so the first thread sample sees the engine with its
// whole load. Counting stops once each file has been reported finished or failed. The engine is
// scoped so that it is destroyed before the line "finished failed threads" is printed, and compare
// parses that line.
int client(int files, int port, const fs::path& outDir) {
    PostingListener listener;
    int finished = 0;
    int failed = 0;
    int peakThreads = 0;
    {
        pagiro::DownloadEngine engine(listener);
        for (int i = 0; i < files; ++i) {
            const std::string name = std::to_string(i) + ".png";
            // The arguments are the URL, the final file, the partial download, and its validator
            // beside it, all in outDir.
            engine.start({url(port, i), outDir / name, outDir / (name + ".tmp"), outDir / (name + ".tmp.validator")});
        }
        peakThreads = threadCount();
        while (finished + failed < files) {
            const pagiro::EngineEvent event = listener.take();
            if (event.kind == pagiro::EngineEventKind::finished) ++finished;
            if (event.kind == pagiro::EngineEventKind::failed) ++failed;
        }
        peakThreads = std::max(peakThreads, threadCount());
    }
    std::printf("%d %d %d\n", finished, failed, peakThreads);
    return 0;
}

// ---- the comparison

struct Measure {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double userSeconds = 0;
    long peakKiB = 0;
    std::string output;
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// Forks and execs argv with stdout going to a pipe. Wall time covers the fork through the wait,
// while CPU and peak memory come from the child's own rusage. A failed exec exits with 127, and
// any non-zero exit is appended to the captured output. If the pipe cannot be made, an all-zero
// Measure is returned.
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
    measure.userSeconds = seconds(usage.ru_utime);
    measure.cpuSeconds = measure.userSeconds + seconds(usage.ru_stime);
    measure.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) measure.output += " (exit status " + std::to_string(status) + ")";
    return measure;
}

// Files present with the right size.
int completeFiles(const fs::path& dir, int files) {
    int complete = 0;
    for (int i = 0; i < files; ++i) {
        std::error_code error;
        const auto size = fs::file_size(dir / (std::to_string(i) + ".png"), error);
        if (!error && size == tileSize(i)) ++complete;
    }
    return complete;
}

struct Client {
    std::string name;
    // Builds the command line for one run. The curl and aria2c builders also write their URL list
    // under root, replacing the previous one.
    std::vector<std::string> (*argv)(const Client&, int files, int port, const fs::path& dir, const fs::path& root);
    std::string program;  // for engine clients
    std::vector<Measure> runs;
    int complete = 0;
};

std::vector<std::string> curlArgv(const Client&, int files, int port, const fs::path& dir, const fs::path& root) {
    const fs::path config = root / "curl.cfg";
    std::ofstream out(config);
    for (int i = 0; i < files; ++i) {
        // Each url line is paired with the output line after it, and -K reads these pairs as if
        // they were options.
        out << "url = \"" << url(port, i) << "\"\noutput = \"" << (dir / (std::to_string(i) + ".png")).string() << "\"\n";
    }
    return {"curl", "--parallel", "--parallel-max", "8", "--no-progress-meter", "-K", config.string()};
}

std::vector<std::string> ariaArgv(const Client&, int files, int port, const fs::path& dir, const fs::path& root) {
    const fs::path input = root / "aria2.txt";
    std::ofstream out(input);
    // aria2c's input format puts the URL on one line and its options on the indented lines after
    // it.
    for (int i = 0; i < files; ++i) out << url(port, i) << "\n  out=" << i << ".png\n";
    return {"aria2c", "-q", "-j", "8", "-i", input.string(), "-d", dir.string(), "--allow-overwrite=true",
            "--auto-file-renaming=false", "--file-allocation=none", "--summary-interval=0", "--console-log-level=error"};
}

// The engine and every --peer are run as PROGRAM --client FILES PORT DIR, so a peer must accept
// that same mode.
std::vector<std::string> engineArgv(const Client& client, int files, int port, const fs::path& dir, const fs::path&) {
    return {client.program, "--client", std::to_string(files), std::to_string(port), dir.string()};
}

// Sorts a copy by one field and returns the whole run at index size/2. With 3 runs that is the
// second-smallest, and with an even count the upper middle. Medians by different fields may come
// from different runs, so the user time printed is from the run that is median by CPU.
template <class Field>
Measure median(std::vector<Measure> runs, Field Measure::*field) {
    std::sort(runs.begin(), runs.end(), [&](const Measure& a, const Measure& b) { return a.*field < b.*field; });
    return runs[runs.size() / 2];
}

void compare(std::vector<Client>& clients, int port, int files, int runs, const fs::path& root) {
    std::printf("%d files of 20-80 KB from nginx, 8 connections, median of %d runs\n", files, runs);
    // Clearing here keeps one count's runs out of the next count's medians.
    for (Client& client : clients) client.runs.clear();
    // The clients take turns, so a disturbance of the machine falls on all of them.
    for (int run = 0; run < runs; ++run) {
        for (Client& client : clients) {
            const fs::path dir = root / ("out-" + client.name);
            fs::remove_all(dir);
            fs::create_directories(dir);
            client.runs.push_back(runChild(client.argv(client, files, port, dir, root)));
            // Checked after every run but overwritten each time, so the figure printed is the last
            // run's.
            client.complete = completeFiles(dir, files);
            fs::remove_all(dir);
        }
    }
    // main builds curl first, so it is the baseline every ratio divides by, curl included (1.00x).
    const Client& curl = clients.front();
    const double curlWall = median(curl.runs, &Measure::wallSeconds).wallSeconds;
    const double curlCpu = median(curl.runs, &Measure::cpuSeconds).cpuSeconds;
    const double curlPeak = static_cast<double>(median(curl.runs, &Measure::peakKiB).peakKiB);
    for (const Client& client : clients) {
        const Measure wall = median(client.runs, &Measure::wallSeconds);
        const Measure cpu = median(client.runs, &Measure::cpuSeconds);
        const Measure peak = median(client.runs, &Measure::peakKiB);
        int finished = 0, failed = 0, threads = 0;
        std::string extra;
        // Only a client whose last run printed three integers, as the engine's client mode does,
        // gets a thread count. A failure count is added only when it is non-zero.
        if (std::sscanf(client.runs.back().output.c_str(), "%d %d %d", &finished, &failed, &threads) == 3) {
            extra = "  threads " + std::to_string(threads) + (failed ? ", failed " + std::to_string(failed) : "");
        }
        std::printf("  %-10s wall %6.3f s %5.2fx  cpu %6.3f s %5.2fx (user %5.3f)  peak %6.1f MiB %5.2fx  files %d/%d%s\n",
                    client.name.c_str(), wall.wallSeconds, wall.wallSeconds / curlWall, cpu.cpuSeconds,
                    cpu.cpuSeconds / curlCpu, cpu.userSeconds, static_cast<double>(peak.peakKiB) / 1024.0,
                    static_cast<double>(peak.peakKiB) / curlPeak, client.complete, files, extra.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The mode is chosen by the exact shape of the arguments. Anything else falls through to the
    // comparison.
    if (args.size() == 2 && args[0] == "--tiles") return writeTiles(args[1]);
    if (args.size() == 1 && args[0] == "--free-port") return printFreePort();
    if (args.size() >= 4 && args[0] == "--client") {
        // Clamped so the client never asks for a tile that --tiles did not write.
        return client(std::min(std::atoi(args[1].c_str()), maxFiles), std::atoi(args[2].c_str()), args[3]);
    }

    int port = 0;
    int runs = 3;
    std::vector<int> counts;
    std::vector<Client> clients = {{"curl", curlArgv, {}, {}, 0},
                                   {"aria2c", ariaArgv, {}, {}, 0},
                                   {"engine", engineArgv, fs::read_symlink("/proc/self/exe").string(), {}, 0}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) {
            port = std::atoi(args[++i].c_str());
        } else if (args[i] == "--runs" && i + 1 < args.size()) {
            runs = std::max(1, std::atoi(args[++i].c_str()));
        } else if (args[i] == "--peer" && i + 2 < args.size()) {
            clients.push_back({args[i + 1], engineArgv, args[i + 2], {}, 0});
            i += 2;
        } else {
            // Any argument not recognised as an option is taken as a count. Non-numbers parse as 0
            // and become 1, and large values are held to maxFiles.
            counts.push_back(std::clamp(std::atoi(args[i].c_str()), 1, maxFiles));
        }
    }
    if (port <= 0) {
        std::fprintf(stderr, "usage: engine_throughput --port PORT [--runs N] [--peer NAME PROGRAM] [COUNT...]\n"
                             "(scripts/bench-peers starts the server and runs this)\n");
        return 2;
    }
    if (counts.empty()) counts = {504, 2520};

    char rootTemplate[] = "/tmp/pagiro-engine-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX and creates a folder no other run uses. The folder is removed
    // after all counts are done.
    const fs::path root = ::mkdtemp(rootTemplate);
    for (const int files : counts) compare(clients, port, files, runs, root);
    fs::remove_all(root);
    return 0;
}
