#pragma once
// What the daily run says of itself beside its tick box and in
// `pagiro-get --archive`: when it runs next and how the last run ended
// ("下次：明天 06:30；上次：今天 06:31 完成，40 页"). The last run is kept in
// a small file under the user's state folder, which both programs read.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/schedule.h"

namespace pagiro {

struct LastDailyRun {
    LocalTime at{};            // when it ended
    bool complete = false;     // every file of the edition on disk
    std::size_t pages = 0;     // the edition's pages, when complete
    std::size_t missing = 0;   // files missing, when not
    std::string failure;       // why nothing was run (the listing failed), said as is
    bool operator==(const LastDailyRun&) const = default;
};

// timeOfDay: the run's time, none while no daily run is on or installed.
// Next: today's time while it is ahead, tomorrow's once today's run was made,
// "马上" when today's time passed without one (a timer makes it up at once).
// Empty when there is neither a time nor a last run.
std::string dailyStatusText(std::optional<std::chrono::minutes> timeOfDay, const std::optional<LastDailyRun>& last,
                            LocalTime now);

// The file: XDG_STATE_HOME (or ~/.local/state) / pagiro / last-daily-run.
std::filesystem::path lastDailyRunFile(const char* stateHome, const char* home);
std::string formatLastDailyRun(const LastDailyRun& run);
// Outside input: nothing for a text that is not a record of a run.
std::optional<LastDailyRun> parseLastDailyRun(std::string_view text);
std::optional<LastDailyRun> readLastDailyRun(const std::filesystem::path& file);
// Replaces the file whole (written aside, then renamed).
std::optional<Failure> writeLastDailyRun(const std::filesystem::path& file, const LastDailyRun& run);

// What a schedule's outcome, at now, leaves as the last run: a try to be
// repeated too, as it says where the day stands.
LastDailyRun lastRunOf(const ScheduledOutcome& outcome, LocalTime now);

// The local time now, without the window's toolkit.
LocalTime localTimeNow();

// For pagiro-get: "下次：…；上次：…" of the installed timer (userUnitFolder)
// and the last run kept; empty when no timer is installed.
std::string installedDailyStatus(const char* configHome, const char* stateHome, const char* home, LocalTime now);

// The time of an installed timer unit ("OnCalendar=*-*-* 06:30:00"); none
// when the file is missing or says no daily time.
std::optional<std::chrono::minutes> installedTimerTime(const std::filesystem::path& timerUnitFile);

}  // namespace pagiro
