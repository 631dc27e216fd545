// The units and the cron line that save the paper without the window: what
// systemd and the shell make of them is what was meant.

#include "app/daily_job.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

namespace pagiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Standard output and the exit status of a shell command.
std::pair<std::string, int> run(const std::string& command) {
    // popen runs the command under the shell, and its standard output is read here.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
    // pclose is called by hand, not by the deleter, because only its return value holds the exit
    // status. A command not ended by exit reports -1.
    const int status = pclose(pipe.release());
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Arguments no quoting may lose or let loose.
const char* const hostile[] = {
    "http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn&date=20261212",
    "/home/me/报纸 每天",
    "it's \"quoted\"",
    "back\\slash",
    "100% $HOME ${USER} %n `id` $(id)",
};

TEST(DailyJob, QuotedArgumentsReachTheProgramAsTheyAre) {
    // Each argument must come through two routes: the shell directly, via shellQuoted, and cron,
    // via cronQuoted, which must equal shellQuoted once cron's escapes are undone.
    for (const char* argument : hostile) {
        // The shell: what a cron line's arguments become once cron has
        // turned "\%" back into "%".
        const auto [out, status] = run("printf '%s' " + shellQuoted(argument));
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, argument);
        std::string cron = cronQuoted(argument);
        // Cron turns an unescaped % into a newline, so a % in the cron quoting must appear as \%.
        EXPECT_EQ(cron.find('%') == std::string::npos || cron.find("\\%") != std::string::npos, true) << cron;
        // Erasing the backslash of each \% gives what cron hands to the shell.
        for (std::size_t at; (at = cron.find("\\%")) != std::string::npos;) cron.erase(at, 1);
        EXPECT_EQ(cron, shellQuoted(argument));
    }
    struct Case {
        const char* argument;
        const char* quoted;
    };
    // Inside double quotes, systemd's quoting doubles % and $ so nothing is expanded,
    // backslash-escapes quotes and backslashes, and writes a newline as \x0a.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a b", "\"a b\""},
        {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
        {"100% $HOME", "\"100%% $$HOME\""},
        {"line\nbreak", "\"line\\x0abreak\""},
    };
    for (const Case& c : cases) EXPECT_EQ(systemdQuoted(c.argument), c.quoted) << c.argument;
}

TEST(DailyJob, UnitsAndCronLineSayWhenAndWhat) {
    // 6h + 5min becomes 06:05:00 in the timer's OnCalendar and "5 6" (minute, hour) in the cron
    // line.
    const DailyJob job{"/opt/pagiro/pagiro-get", "http://127.0.0.1:8377", "/srv/报纸",
                       "http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn", 6h + 5min, {}};
    const std::string timer = timerUnit(job);
    EXPECT_NE(timer.find("OnCalendar=*-*-* 06:05:00\n"), std::string::npos) << timer;
    // With Persistent=true, systemd runs a time missed while the machine was off at the next
    // start.
    EXPECT_NE(timer.find("Persistent=true\n"), std::string::npos);
    EXPECT_NE(serviceUnit(job).find("ExecStart=\"/opt/pagiro/pagiro-get\" --site \"http://127.0.0.1:8377\" --out "
                                    "\"/srv/报纸\" --all \"http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn\"\n"),
              std::string::npos)
        << serviceUnit(job);
    // Only the cron line passes -q, and it quotes with single quotes for the shell instead of
    // systemd's double quotes.
    EXPECT_EQ(cronLine(job),
              "5 6 * * * '/opt/pagiro/pagiro-get' -q --site 'http://127.0.0.1:8377' --out '/srv/报纸' --all "
              "'http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn'");
    DailyJob logged = job;
    logged.logFile = "/home/me/.local/state/pagiro/daily 100%.log";
    // The % in the log path is escaped as \% for cron, and stdout and stderr both append to the
    // log.
    EXPECT_EQ(cronLine(logged), cronLine(job) + " >> '/home/me/.local/state/pagiro/daily 100\\%.log' 2>&1");
    // A given first argument is used with pagiro/daily.log under it. Without one, the path falls
    // under the home folder's .local/state.
    EXPECT_EQ(dailyLogFile("/state", "/home/me"), fs::path("/state/pagiro/daily.log"));
    EXPECT_EQ(dailyLogFile(nullptr, "/home/me"), fs::path("/home/me/.local/state/pagiro/daily.log"));
    EXPECT_EQ(userUnitFolder("/cfg", "/home/me"), fs::path("/cfg/systemd/user"));
    // A relative first argument is ignored like a missing one, so the units go under the home
    // folder's .config.
    EXPECT_EQ(userUnitFolder("relative", "/home/me"), fs::path("/home/me/.config/systemd/user"));
    EXPECT_EQ(userUnitFolder(nullptr, "/home/me"), fs::path("/home/me/.config/systemd/user"));
    // Neither a missing runtime folder nor one that does not exist counts as a user session.
    EXPECT_FALSE(systemdUserSession(nullptr));
    EXPECT_FALSE(systemdUserSession("/nonexistent-runtime-dir"));
}

TEST(DailyJob, SystemdAcceptsTheUnits) {
    if (run("command -v systemd-analyze").second != 0) GTEST_SKIP() << "no systemd-analyze";
    // The folder is named after this process id and cleared first, so files from an earlier run
    // cannot sway verify.
    const fs::path folder = fs::temp_directory_path() / ("pagiro-daily-job-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // systemd checks that the program is there and may be run.
    const fs::path program = folder / "pagiro get";
    fs::copy_file("/bin/true", program);
    // The space in the program name, and the % and $HOME in the other arguments, check that the
    // quoting survives systemd's own parsing.
    const DailyJob job{program, "http://127.0.0.1:8377", folder / "100% 报纸",
                       "http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn&x=$HOME", 23h + 59min, {}};
    std::ofstream(folder / "pagiro.service") << serviceUnit(job);
    std::ofstream(folder / "pagiro.timer") << timerUnit(job);
    const auto [out, status] = run("cd '" + folder.string() + "' && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "
                                   "./pagiro.timer ./pagiro.service 2>&1");
    EXPECT_EQ(status, 0) << out;
    // Besides the exit status, no output may mention the units, so a warning about them also fails
    // the test.
    EXPECT_EQ(out.find("pagiro"), std::string::npos) << out;
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pagiro
