/*
 * Builds the text that schedules a daily pagiro-get run: the bodies of a systemd service and timer
 * unit, a crontab line, and the advice strings shown for each case. commandLine assembles one
 * argument list for both schedulers and takes a quoting function, so systemd and cron each get
 * their own escaping; cronQuoted adds cron's rules on top of shellQuoted. The folder helpers
 * resolve XDG locations through xdgFolder, and systemdUserSession decides whether the unit files
 * or the cron line apply.
 */
#include "app/daily_job.h"

#include <cstdio>
#include <system_error>

#include "base/file_system.h"

namespace pagiro {

namespace {

// Minutes since midnight to the hour: 390 gives 390 / 60 = 6, and % 24 folds a value of a day or
// more back into one day.
long hours(const DailyJob& job) { return static_cast<long>(job.timeOfDay.count() / 60 % 24); }
// The minute within the hour: 390 % 60 = 30.
long minutes(const DailyJob& job) { return static_cast<long>(job.timeOfDay.count() % 60); }

// Every argument goes through quote, but options are inserted as they stand right after the
// program, so they must already be safe for the target; cronLine passes " -q" here and serviceUnit
// passes nothing.
template <class Quote>
std::string commandLine(const DailyJob& job, Quote quote, std::string_view options = {}) {
    return quote(utf8FromPath(job.program)) + std::string(options) + " --site " + quote(job.site) + " --out " +
           quote(utf8FromPath(job.saveFolder)) + " --all " + quote(job.viewerAddress);
}

}  // namespace

// 390 minutes gives "06:30"; the hour is taken % 24, so it always has two digits.
std::string clockText(std::chrono::minutes timeOfDay) {
    const auto twoDigits = [](long value) {
        // Each digit is '0' plus its value; / 10 % 10 keeps only the tens digit, which is enough
        // for hours under 24 and minutes under 60.
        return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
    };
    return twoDigits(timeOfDay.count() / 60 % 24) + ":" + twoDigits(timeOfDay.count() % 60);
}

// For example a$b%c gives "a$$b%%c", and a tab becomes \x09.
std::string systemdQuoted(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%' || c == '$') {
            quoted += c;
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            // Five bytes hold the backslash, the x, two hex digits and the terminating NUL.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// A oneshot service: the timer starts it, and it ends when pagiro-get exits.
std::string serviceUnit(const DailyJob& job) {
    return "[Unit]\n"
           "Description=Pagiro: save the day's paper\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           commandLine(job, systemdQuoted) + "\n";
}

// The seconds are always :00, so 06:30 becomes "OnCalendar=*-*-* 06:30:00", the exact form
// installedTimerTime reads back to show the installed time.
std::string timerUnit(const DailyJob& job) {
    return "[Unit]\n"
           "Description=Pagiro: save the day's paper every day\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=*-*-* " +
           clockText(job.timeOfDay) +
           ":00\n"
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

// Nothing is special inside single quotes except the quote itself, which is closed, escaped and
// reopened: it's gives 'it'\''s'.
std::string shellQuoted(std::string_view argument) {
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string cronQuoted(std::string_view argument) {
    std::string quoted;
    // The escaping runs over the already shell-quoted text, so a % or line break inside the quotes
    // is still handled.
    for (const char c : shellQuoted(argument)) {
        if (c == '%') {
            quoted += "\\%";
        } else if (c == '\n' || c == '\r') {
            // A crontab entry is one line: a new line would end the command.
            quoted += ' ';
        } else {
            quoted += c;
        }
    }
    return quoted;
}

// 06:30 gives "30 6 * * * " followed by the command; -q is added, and output and errors are
// appended to the log only when a log file is set.
std::string cronLine(const DailyJob& job) {
    std::string line = std::to_string(minutes(job)) + " " + std::to_string(hours(job)) + " * * * " +
                       commandLine(job, cronQuoted, " -q");
    if (!job.logFile.empty()) line += " >> " + cronQuoted(utf8FromPath(job.logFile)) + " 2>&1";
    return line;
}

std::filesystem::path dailyLogFile(const char* stateHome, const char* home) {
    return xdgFolder(stateHome, home, ".local/state") / "pagiro" / "daily.log";
}

std::filesystem::path userUnitFolder(const char* configHome, const char* home) {
    return xdgFolder(configHome, home, ".config") / "systemd" / "user";
}

bool systemdUserSession(const char* runtimeDir) {
    // A null or empty runtime folder means no session; an error while checking also counts as
    // none.
    if (!runtimeDir || !*runtimeDir) return false;
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(runtimeDir) / "systemd" / "private", error);
}

std::string enableCommands() {
    return "systemctl --user daemon-reload && systemctl --user enable --now " + std::string(dailyJobName) + ".timer";
}

std::string removeCommands(const std::filesystem::path& unitFolder) {
    const std::string name(dailyJobName);
    // Joined with &&, so the files are removed only after the timer has been disabled; the paths
    // are shell-quoted because the user pastes the line into a shell.
    return "systemctl --user disable --now " + name + ".timer && rm " +
           shellQuoted(utf8FromPath(unitFolder / (name + ".timer"))) + " " +
           shellQuoted(utf8FromPath(unitFolder / (name + ".service"))) + " && systemctl --user daemon-reload";
}

std::string cronAdvice(const DailyJob& job) {
    std::string advice = "没有 systemd 用户会话。用 crontab -e 加入下面这一行，每天 " + clockText(job.timeOfDay) + " 下载";
    if (!job.logFile.empty()) advice += "，输出写入 " + utf8FromPath(job.logFile);
    return advice + "：";
}

std::string installedAdvice(const std::filesystem::path& unitFolder) {
    const std::string name(dailyJobName);
    return "已安装并启用 " + utf8FromPath(unitFolder / (name + ".timer")) + " 和 " + name + ".service。\n\n删除：" +
           removeCommands(unitFolder);
}

std::string notEnabledAdvice(const std::filesystem::path& unitFolder, std::string_view why) {
    const std::string name(dailyJobName);
    return "已写入 " + utf8FromPath(unitFolder / (name + ".timer")) + " 和 " + name + ".service，但没有启用（" +
           std::string(why) + "）。请运行：\n\n" + enableCommands();
}

}  // namespace pagiro
