/*
 * Turns the daily run's time and the outcome of its last run into a one-line status, and keeps
 * that last outcome in a small line-record file. lastRunOf reduces a scheduled outcome to a
 * LastDailyRun; writeLastDailyRun stores it through formatLastDailyRun by writing a temporary file
 * and renaming it, and readLastDailyRun and parseLastDailyRun load it back with every field
 * bounds-checked. installedDailyStatus combines these with installedTimerTime, which reads the
 * time back from the timer unit that daily_job writes. All times are LocalTime, the wall clock as
 * localTimeNow derives it from the C library's offset from UTC.
 */
#include "app/daily_status.h"

#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/daily_job.h"
#include "base/file_system.h"
#include "base/record_lines.h"

namespace pagiro {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::local_days;
using std::chrono::minutes;

// A record or a unit file is a few lines: anything larger is not one.
constexpr std::size_t maxFileBytes = 4096;

// "今天", "明天", "昨天", else "12月12日".
std::string dayWord(local_days day, local_days today) {
    // The difference in whole local days; any other difference falls through to a month and day,
    // with no year.
    const long apart = (day - today).count();
    if (apart == 0) return "今天";
    if (apart == 1) return "明天";
    if (apart == -1) return "昨天";
    const std::chrono::year_month_day date(day);
    return std::to_string(static_cast<unsigned>(date.month())) + "月" + std::to_string(static_cast<unsigned>(date.day())) +
           "日";
}

// The day is the moment floored to midnight, and the clock is the rest floored to minutes:
// 06:31:45 shows as 06:31.
std::string momentText(LocalTime at, local_days today) {
    const local_days day = floor<days>(at);
    return dayWord(day, today) + " " + clockText(floor<minutes>(at - day));
}

std::string lastText(const LastDailyRun& last, local_days today) {
    std::string text = "上次：" + momentText(last.at, today) + " ";
    // A failure outranks the other outcomes; otherwise a complete run gives its page count and an
    // incomplete one gives its missing files.
    if (!last.failure.empty()) return text + "失败：" + last.failure;
    if (last.complete) return text + "完成，" + std::to_string(last.pages) + " 页";
    return text + "缺 " + std::to_string(last.missing) + " 个文件";
}

// Reads one byte past the limit so an oversized file is refused rather than cut short: 4096 bytes
// are accepted and 4097 are not. A missing or unreadable file also gives nothing.
std::optional<std::string> smallFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(maxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > maxFileBytes) return std::nullopt;
    text.resize(got);
    return text;
}

}  // namespace

// With 06:30 set: at 05:00 the next run is today; at 07:00 with a last run at 06:31 today,
// tomorrow; at 07:00 with the last run yesterday, "马上". A run earlier than today's time does not
// count as today's.
std::string dailyStatusText(std::optional<minutes> timeOfDay, const std::optional<LastDailyRun>& last, LocalTime now) {
    const local_days today = floor<days>(now);
    std::string text;
    if (timeOfDay) {
        const LocalTime todayAt = today + *timeOfDay;
        const bool ranToday = last && last->at >= todayAt;
        if (now < todayAt) {
            text = "下次：今天 " + clockText(*timeOfDay);
        } else if (ranToday) {
            text = "下次：明天 " + clockText(*timeOfDay);
        } else {
            text = "下次：马上（今天 " + clockText(*timeOfDay) + " 还没有运行）";
        }
    }
    if (last) {
        if (!text.empty()) text += "；";
        text += lastText(*last, today);
    }
    return text;
}

LastDailyRun lastRunOf(const ScheduledOutcome& outcome, LocalTime now) {
    LastDailyRun run;
    run.at = now;
    using Kind = ScheduledOutcome::Kind;
    // Both saved and alreadySaved count as complete. The missing count adds the failed files to
    // the failed and not-made outputs of every output kind, and a failure is kept only for a run
    // that is not complete.
    run.complete = outcome.kind == Kind::saved || outcome.kind == Kind::alreadySaved;
    run.pages = outcome.pages;
    const SettleCounts& counts = outcome.counts;
    run.missing = counts.failedFiles;
    for (const OutputKind kind : outputKinds) run.missing += counts.failed(kind) + counts.notMade(kind);
    if (outcome.failure && !run.complete) run.failure = describe(*outcome.failure);
    return run;
}

std::filesystem::path lastDailyRunFile(const char* stateHome, const char* home) {
    return xdgFolder(stateHome, home, ".local/state") / "pagiro" / "last-daily-run";
}

std::string formatLastDailyRun(const LastDailyRun& run) {
    // Stored as whole minutes since the LocalTime epoch, so seconds are lost; the fields' order is
    // fixed because the parser reads them by position.
    const auto sinceEpoch = floor<minutes>(run.at).time_since_epoch().count();
    return formatRecordLines({{"pagiro-daily-run", "1"},
                              {"at", std::to_string(sinceEpoch)},
                              {"complete", run.complete ? "1" : "0"},
                              {"pages", std::to_string(run.pages)},
                              {"missing", std::to_string(run.missing)},
                              {"failure", run.failure}});
}

std::optional<LastDailyRun> parseLastDailyRun(std::string_view text) {
    const auto lines = parseRecordLines(text, {maxFileBytes, 8, 2});
    // At least six lines are needed; only the first six are read, each at its fixed position.
    if (!lines || lines->size() < 6) return std::nullopt;
    // A line matches only when it has exactly two fields and its first field is the expected name.
    const auto field = [&](std::size_t line, std::string_view name) -> const std::string* {
        const RecordLine& fields = (*lines)[line];
        return fields.size() == 2 && fields[0] == name ? &fields[1] : nullptr;
    };
    const std::string* magic = field(0, "pagiro-daily-run");
    // Only version "1" of the record is read; any other version gives nothing.
    if (!magic || *magic != "1") return std::nullopt;
    const std::string* at = field(1, "at");
    const std::string* complete = field(2, "complete");
    const std::string* pages = field(3, "pages");
    const std::string* missing = field(4, "missing");
    const std::string* failure = field(5, "failure");
    // A failure text longer than 512 bytes makes the whole record unreadable.
    if (!at || !complete || !pages || !missing || !failure || failure->size() > 512) return std::nullopt;
    // From 1970 to 9999: any minute a clock can say.
    const auto minute = recordNumber<long long>(*at, 0, 4'200'000'000LL);
    const auto whole = recordNumber<int>(*complete, 0, 1);
    const auto pageCount = recordNumber<std::size_t>(*pages, 0, 1'000'000);
    const auto missingCount = recordNumber<std::size_t>(*missing, 0, 100'000'000);
    if (!minute || !whole || !pageCount || !missingCount) return std::nullopt;
    LastDailyRun run;
    // The stored minute count rebuilds the moment at whole-minute precision.
    run.at = LocalTime(minutes(*minute));
    run.complete = *whole == 1;
    run.pages = *pageCount;
    run.missing = *missingCount;
    run.failure = *failure;
    return run;
}

std::optional<LastDailyRun> readLastDailyRun(const std::filesystem::path& file) {
    const std::optional<std::string> text = smallFile(file);
    return text ? parseLastDailyRun(*text) : std::nullopt;
}

std::optional<Failure> writeLastDailyRun(const std::filesystem::path& file, const LastDailyRun& run) {
    // The parent folders are made first, because the state folder may not exist yet on the first
    // run.
    if (auto failure = makeFolders(file.parent_path())) return failure;
    std::filesystem::path aside = file;
    aside += ".tmp";
    {
        // The stream is closed at the end of this block, before the rename, and its state is
        // checked after the flush so that a failed write never replaces the old record.
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << formatLastDailyRun(run);
        out.flush();
        if (!out) return namingPath(Failure{Cause::diskError, {}}, aside);
    }
    std::error_code error;
    // Renaming over the file means a reader sees either the old record or the new one, never half
    // of one.
    std::filesystem::rename(aside, file, error);
    if (error) return namingPath(Failure{Cause::diskError, error.message()}, file);
    return std::nullopt;
}

LocalTime localTimeNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // If localtime_r fails, the time stays as UTC.
    if (!localtime_r(&seconds, &local)) return LocalTime(floor<std::chrono::milliseconds>(now.time_since_epoch()));
    // The offset from UTC the C library applied, daylight saving included.
    const auto offset = std::chrono::seconds(local.tm_gmtoff);
    // tm_gmtoff is added to the UTC time: at UTC+8, 22:00 UTC becomes 06:00 local on the next day.
    return LocalTime(floor<std::chrono::milliseconds>(now.time_since_epoch() + offset));
}

std::string installedDailyStatus(const char* configHome, const char* stateHome, const char* home, LocalTime now) {
    const std::optional<minutes> time =
        installedTimerTime(userUnitFolder(configHome, home) / (std::string(dailyJobName) + ".timer"));
    // With no timer installed the status is empty, even when a record of a last run exists.
    if (!time) return {};
    return dailyStatusText(time, readLastDailyRun(lastDailyRunFile(stateHome, home)), now);
}

std::optional<minutes> installedTimerTime(const std::filesystem::path& timerUnitFile) {
    const std::optional<std::string> text = smallFile(timerUnitFile);
    if (!text) return std::nullopt;
    // The leading newline means the key must start a line after the first one.
    constexpr std::string_view key = "\nOnCalendar=*-*-* ";
    const std::size_t at = text->find(key);
    // Five characters, "HH:MM", must follow the key; the seconds after them are not checked. For
    // example "06:30:00" gives 6 * 60 + 30 = 390 minutes.
    if (at == std::string::npos || at + key.size() + 5 > text->size()) return std::nullopt;
    const std::string_view clock = std::string_view(*text).substr(at + key.size(), 5);
    const auto hour = recordNumber<int>(clock.substr(0, 2), 0, 23);
    const auto minute = recordNumber<int>(clock.substr(3, 2), 0, 59);
    if (clock[2] != ':' || !hour || !minute) return std::nullopt;
    return minutes(*hour * 60 + *minute);
}

}  // namespace pagiro
