// The real pagiro-get program, as a process, against the in-process sample
// site: main() hands over the arguments, the streams and the exit code, and
// SIGTERM stops it with 143. On a terminal (a pseudo-terminal here) it draws
// its progress line; into a file it writes lines alone.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

#include "app/console/progress_line.h"
#include "console_fixture.h"
#include "get_process.h"

namespace pagiro::test {
namespace {

using namespace std::chrono_literals;

// A pagiro-get process whose stdout and stderr are both one pseudo-terminal
// of columns, as in a shell; everything it wrote, as the terminal got it.
struct TerminalRun {
    std::optional<int> code;
    std::string bytes;
    std::chrono::steady_clock::duration took{};
};

struct Descriptor {
    int value = -1;
    ~Descriptor() { close(); }
    void close() {
        if (value >= 0) ::close(std::exchange(value, -1));
    }
};

TerminalRun runOnTerminal(const std::vector<std::string>& args, unsigned short columns) {
    TerminalRun run;
    const auto start = std::chrono::steady_clock::now();
    Descriptor master;
    Descriptor slave;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (::openpty(&master.value, &slave.value, nullptr, nullptr, &size) != 0) return run;
    // Bytes as written: no "\r" added before each "\n".
    termios modes{};
    ::tcgetattr(slave.value, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave.value, TCSANOW, &modes);

    Process get(args, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, slave.value, 1);
        posix_spawn_file_actions_adddup2(&actions, slave.value, 2);
        posix_spawn_file_actions_addclose(&actions, slave.value);
        posix_spawn_file_actions_addclose(&actions, master.value);
    });
    // Only the program holds the terminal's other end now: its exit ends the reading.
    slave.close();

    // Until the program's ends of the terminal close (EIO), or a minute.
    const auto deadline = start + 60s;
    while (get.spawned() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master.value, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(master.value, buffer, sizeof buffer);
        if (got <= 0) break;
        run.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    run.code = get.exitCode(5s);
    run.took = std::chrono::steady_clock::now() - start;
    return run;
}

// The rows a terminal shows after the bytes: "\r" goes back to the row's
// start, ESC [ K clears the rest of the row, other bytes overwrite.
std::vector<std::string> screenRows(const std::string& bytes) {
    std::vector<std::string> rows;
    std::string row;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            cursor = 0;
        } else if (bytes[i] == '\n') {
            rows.push_back(std::exchange(row, {}));
            cursor = 0;
        } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
            row.resize(cursor);
            i += 2;
        } else {
            if (cursor < row.size()) {
                row[cursor] = bytes[i];
            } else {
                row += bytes[i];
            }
            ++cursor;
        }
    }
    if (!row.empty()) rows.push_back(row);
    return rows;
}

// Sorted: two runs may settle their pages in another order.
std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each text the line was drawn with ("\r" up to the clearing).
std::vector<std::string> progressDraws(const std::string& bytes) {
    std::vector<std::string> draws;
    for (std::size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at + 1)) {
        const std::size_t end = bytes.find("\x1b[K", at);
        if (end != std::string::npos && end > at + 1) draws.push_back(bytes.substr(at + 1, end - at - 1));
    }
    return draws;
}

TEST(ConsoleProcess, OnATerminalOneLineIsRedrawnInPlaceAndLeavesTheLinesAFileGets) {
    site::SiteOptions options = smallSite(1, {{1, 2}});
    options.fault404 = {"A002_07"};
    // Page 2 settles well after page 1's image is written, however loaded
    // the machine: the line has time to show page 1 done.
    options.slowTiles = {"A002_01"};
    options.slowTileMs = 1500;
    site::SampleSite site(options);
    const auto folder = freshFolder("run");
    const std::vector<std::string> args = {"--no-text", "--site", site.origin(), "--out", (folder / "out").string(), "--all",
                                           viewerAddress(site)};

    // Into files first: lines alone, no "\r" and no escape anywhere.
    Process toFiles(args, folder);
    ASSERT_EQ(toFiles.exitCode(), 1) << toFiles.err();
    const std::string fileOut = toFiles.out();
    const std::string fileErr = toFiles.err();
    EXPECT_EQ(fileOut.find_first_of("\r\x1b"), std::string::npos) << fileOut;
    EXPECT_EQ(fileErr.find_first_of("\r\x1b"), std::string::npos) << fileErr;
    // 2 pages, the summary's 2 lines, and the missing tile, page image, PDF
    // and whole paper's PDF.
    ASSERT_EQ(sortedLines(fileOut).size(), 8u) << fileOut;

    // The same again, into a fresh folder, on a terminal of 100 columns. The
    // site's pace (2 s before the section, 1 s after each page) gives the
    // line time to change.
    std::filesystem::remove_all(folder / "out");
    const TerminalRun onTerminal = runOnTerminal(args, 100);
    EXPECT_EQ(onTerminal.code, 1) << onTerminal.bytes;
    const std::vector<std::string> draws = progressDraws(onTerminal.bytes);
    ASSERT_GE(draws.size(), 3u) << onTerminal.bytes;
    bool sawPage2Downloading = false;
    bool sawHalfDone = false;
    std::size_t filesDone = 0;
    for (const std::string& draw : draws) {
        EXPECT_TRUE(contains(draw, "/88 (")) << draw;
        EXPECT_LT(displayWidth(draw), 100u) << draw;
        // The speed as the sizes are told, from the first draw on, when no
        // time has passed yet: a number and its unit.
        const std::size_t unit = draw.find("B/s");
        ASSERT_NE(unit, std::string::npos) << draw;
        const std::size_t number = draw.rfind("  ", unit) + 2;
        const std::string speed = draw.substr(number, unit - number);
        EXPECT_TRUE(speed.ends_with(" ") || speed.ends_with(" K") || speed.ends_with(" M")) << draw;
        EXPECT_TRUE(speed.size() > 1 && std::isdigit(static_cast<unsigned char>(speed.front())) &&
                    speed.find_first_not_of("0123456789.") == speed.find(' '))
            << draw;
        // The page downloading: page 2 while its slow tile is on its way.
        sawPage2Downloading = sawPage2Downloading || contains(draw, site.sections()[0].name + " 第 2 页");
        // Files on disk of the 88 asked for only grow.
        const std::size_t files = draw.find("文件 ");
        ASSERT_NE(files, std::string::npos) << draw;
        const std::size_t done = std::stoul(draw.substr(files + std::string("文件 ").size()));
        EXPECT_GE(done, filesDone) << draw;
        filesDone = done;
        sawHalfDone = sawHalfDone || (done >= 43 && done < 88);
    }
    EXPECT_TRUE(sawPage2Downloading) << onTerminal.bytes;
    EXPECT_TRUE(sawHalfDone) << onTerminal.bytes;
    // At most ten a second (and one more for the first).
    EXPECT_LE(draws.size(), 1 + static_cast<std::size_t>(10 * std::chrono::duration<double>(onTerminal.took).count()));
    // What stays on the screen is what the files got, line by line (but the
    // time the run took): the line never broke into one and is gone at the
    // end.
    const auto untimed = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("用时 "); });
        return lines;
    };
    EXPECT_EQ(untimed(sorted(screenRows(onTerminal.bytes))), untimed(sortedLines(fileOut))) << onTerminal.bytes;

    // Quiet: the failures alone, and no line drawn.
    std::filesystem::remove_all(folder / "out");
    std::vector<std::string> quietArgs = args;
    quietArgs.insert(quietArgs.begin(), "--quiet");
    const TerminalRun quiet = runOnTerminal(quietArgs, 100);
    EXPECT_EQ(quiet.code, 1);
    EXPECT_EQ(quiet.bytes.find('\r'), std::string::npos) << quiet.bytes;
    std::vector<std::string> failures = sortedLines(fileOut);
    std::erase_if(failures, [](const std::string& line) {
        return contains(line, " 第 1 页：完成 -> ") || line.starts_with("共 ") || line.starts_with("用时 ");
    });
    EXPECT_EQ(sorted(screenRows(quiet.bytes)), failures) << quiet.bytes;
}

TEST(ConsoleProcess, TheProgramSavesAnEditionAndReportsIt) {
    site::SiteOptions options = smallSite(1, {{1, 1}});
    site::SampleSite site(options);
    const auto folder = freshFolder("run");
    const auto out = folder / "out";
    const std::string name = site.sections()[0].name;

    Process get({"--no-text", "--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)}, folder);
    ASSERT_TRUE(get.spawned());
    EXPECT_EQ(get.exitCode(), 0) << get.err();
    const std::string said = get.out();
    EXPECT_TRUE(said.starts_with(name + " 第 1 页：完成 -> " + (out / name / "1.png").string() + "\n" + name +
                                 "：PDF -> " + (out / (name + ".pdf")).string() + "\n" + "整期 PDF -> " +
                                 (out / "tsn_20261212.pdf").string() + "\n" +
                                 "共 45 个文件：已保存 45 个，失败 0 个\n用时 "))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 5) << said;
    EXPECT_EQ(get.err(), "");
    for (int tile = 1; tile <= 42; ++tile) {
        ASSERT_EQ(fileBytes(out / name / "1" / tileFileName(tile)),
                  site.tileBytes(site::pageCode(site.sections()[0], 1), tile));
    }
}

// Each kind of end has its own code (0 and 1 are above): a wrong command
// line 2, a site that cannot be reached 3, a save folder that cannot be
// written or is in use 4, Ctrl-C 130 and SIGTERM 143.
TEST(ConsoleProcess, EachKindOfEndHasItsExitCode) {
    site::SiteOptions options = smallSite(1, {{1, 3}});
    site::SampleSite site(options);
    const auto folder = freshFolder("run");
    const auto out = folder / "out";

    Process wrong({"--site", site.origin(), "--nonsense", viewerAddress(site)}, folder);
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(contains(wrong.err(), "用法：pagiro-get")) << wrong.err();

    std::string unreachable;
    {
        site::SampleSite gone(smallSite(1, {{1, 1}}));
        unreachable = viewerAddress(gone);
    }
    Process noSite({"--list", unreachable}, folder);
    EXPECT_EQ(noSite.exitCode(), 3) << noSite.err();
    EXPECT_TRUE(contains(noSite.err(), "获取出错！")) << noSite.err();

    { std::ofstream(folder / "a file") << "in the way"; }
    Process unwritable({"--out", (folder / "a file" / "papers").string(), "--all", viewerAddress(site)}, folder);
    EXPECT_EQ(unwritable.exitCode(), 4) << unwritable.err();
    EXPECT_TRUE(contains(unwritable.err(), "无法写入保存位置")) << unwritable.err();

    for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        std::filesystem::remove_all(out);
        const std::size_t requestsBefore = site.requestCount(site::pageDocumentPath(site.sections()[0], 1));
        Process get({"--no-text", "--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)}, folder);
        ASSERT_TRUE(get.spawned());
        // Once the first page's document is asked for, the batch is under way.
        const auto firstPage = site::pageDocumentPath(site.sections()[0], 1);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (site.requestCount(firstPage) == requestsBefore && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_EQ(site.requestCount(firstPage), requestsBefore + 1);

        // Another run on the same folder meanwhile is turned away at once.
        const auto second = freshFolder("second");
        Process inUse({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)}, second);
        EXPECT_EQ(inUse.exitCode(), 4) << inUse.err();
        EXPECT_TRUE(contains(inUse.err(), "保存位置正被另一个 Pagiro 使用")) << inUse.err();

        get.signal(signal);
        EXPECT_EQ(get.exitCode(10s), code) << get.out() << get.err();
        EXPECT_EQ(get.err(), "已中断：下次运行会继续\n");
    }
}

}  // namespace
}  // namespace pagiro::test
