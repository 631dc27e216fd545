#pragma once
// The paper saved every day without the window: a systemd user timer and
// service that run pagiro-get, or, where there is no systemd user session,
// a cron line doing the same.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace pagiro {

struct DailyJob {
    std::filesystem::path program;  // pagiro-get, absolute
    std::string site;               // the site's origin
    std::filesystem::path saveFolder;
    std::string viewerAddress;
    std::chrono::minutes timeOfDay{6 * 60 + 30};
    // Where a cron line sends what the run says (a timer's goes to the
    // journal); none: nowhere.
    std::filesystem::path logFile;
};

inline constexpr std::string_view dailyJobName = "pagiro";

// A time of day as the daily run says it: "06:30".
std::string clockText(std::chrono::minutes timeOfDay);

// One argument as systemd reads ExecStart: in double quotes, with "\" and
// '"' escaped, control characters as \xNN, and "%" and "$" doubled so that
// neither a specifier nor a variable is expanded.
std::string systemdQuoted(std::string_view argument);
// The command line: pagiro-get --site SITE --out DIR --all ADDRESS.
std::string serviceUnit(const DailyJob& job);
// OnCalendar=*-*-* HH:MM:00, Persistent=true: a day the machine was off is
// made up for when it is next on.
std::string timerUnit(const DailyJob& job);

// One argument for a POSIX shell: in single quotes.
std::string shellQuoted(std::string_view argument);
// One argument for the shell cron hands the line to: in single quotes, with
// "%" (which cron turns into a new line) escaped.
std::string cronQuoted(std::string_view argument);
// "MM HH * * * 'pagiro-get' -q --site ... --all '...' >> 'LOG' 2>&1".
std::string cronLine(const DailyJob& job);
// The cron line's log: XDG_STATE_HOME (or ~/.local/state) / pagiro / daily.log.
std::filesystem::path dailyLogFile(const char* stateHome, const char* home);

// Where the units go: XDG_CONFIG_HOME (or ~/.config) / systemd/user.
std::filesystem::path userUnitFolder(const char* configHome, const char* home);
// Whether a systemd user manager runs for this session: it keeps its
// sockets under the session's runtime folder.
bool systemdUserSession(const char* runtimeDir);

// What the user does to enable and to remove the installed timer.
std::string enableCommands();
std::string removeCommands(const std::filesystem::path& unitFolder);

// What the window says: the cron line to add where there is no systemd user
// session (the line itself apart, to be shown whole and copied); the timer installed and enabled, with how to remove it; the
// units written but not enabled, with why and how to enable them by hand.
std::string cronAdvice(const DailyJob& job);
std::string installedAdvice(const std::filesystem::path& unitFolder);
std::string notEnabledAdvice(const std::filesystem::path& unitFolder, std::string_view why);

}  // namespace pagiro
