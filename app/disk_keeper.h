#pragma once
// Keeping the disk in check, off unless the user turns it on. "只保留 PDF":
// once a run of an edition ends complete, the tiles of its pages whose image
// and PDFs check out. "保留 N 天": at start and once a day, whole editions
// older than N days, when every page of theirs is in a PDF that checks out.
// The plan is made from the records on a thread of its own
// (archive/disk_plan.h); the view carries it out, path by path, into its
// trash. Nothing goes while App has anything under way (listing, queued,
// running, paused, being written), so no run finds its files gone beneath
// it; a plan that meets a busy App waits for it to settle.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "app/hand_over.h"
#include "app/ui.h"
#include "archive/disk_plan.h"
#include "base/failure.h"
#include "base/job_worker.h"

namespace pagiro {

class App;

inline constexpr int minKeepDays = 1;
inline constexpr int maxKeepDays = 3650;

struct DiskKeeping {
    bool pdfOnly = false;      // "只保留 PDF"
    std::optional<int> days;   // "保留 N 天", minKeepDays to maxKeepDays
    // How often the day is looked at, for the daily ageing.
    std::chrono::milliseconds checkPeriod{std::chrono::minutes(10)};
    bool operator==(const DiskKeeping&) const = default;
};

// Moves one file or folder to the trash; nothing when it went. The window's
// is QFile::moveToTrash.
using MoveToTrash = std::function<std::optional<Failure>(const std::filesystem::path&)>;

// What became of one plan, for the status bar.
struct KeepOutcome {
    enum class Kind { tiles, editions };
    Kind kind = Kind::tiles;
    std::size_t files = 0;     // moved to the trash
    std::size_t editions = 0;  // editions: how many went whole
    std::vector<Kept> kept;
    std::optional<Failure> listing;  // the save folder could not be listed
    // The first path the trash (or the last look before it) refused; the
    // rest of the plan stays where it is.
    std::optional<Failure> refused;
};

// "只保留 PDF：已移到回收站：84 个文件" with what was kept and why, or what the
// trash refused; empty when there is nothing to say.
std::string keepOutcomeText(const KeepOutcome& outcome);

class DiskKeeper {
public:
    // app: the App of the moment (replaced only while idle). today: the local
    // calendar day. told: each outcome worth a word.
    DiskKeeper(Ui& ui, std::function<App&()> app, std::function<std::chrono::sys_days()> today, MoveToTrash trash,
               std::function<void(const KeepOutcome&)> told);
    ~DiskKeeper();
    DiskKeeper(const DiskKeeper&) = delete;
    DiskKeeper& operator=(const DiskKeeper&) = delete;

    // Takes effect at once: editions past their age are looked at now.
    void set(DiskKeeping keeping);
    const DiskKeeping& keeping() const { return keeping_; }

    // Every event App tells.
    void heard(const AppEvent& event);

private:
    void check();
    void next();
    void carryOut(KeepOutcome::Kind kind, const std::filesystem::path& saveFolder, const DiskPlan& plan);

    Ui& ui_;
    std::function<App&()> app_;
    std::function<std::chrono::sys_days()> today_;
    MoveToTrash trash_;
    std::function<void(const KeepOutcome&)> told_;
    DiskKeeping keeping_;
    std::unique_ptr<Timer> timer_;

    std::vector<Edition> tilesWaiting_;            // runs that ended complete, their tiles not yet planned
    std::optional<std::chrono::sys_days> aged_;    // the day editions were last aged
    bool planning_ = false;
    HandOver handOver_;
    JobWorker worker_;  // last: joined before the rest goes
};

}  // namespace pagiro
