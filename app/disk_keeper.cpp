/*
 * Frees space in the save folder in two ways: it removes the tiles of editions whose PDF is
 * complete (pdfOnly), and it removes editions older than a set number of days. App events and a
 * repeating timer lead to next(), which makes a plan on worker_ with planTilesAway or
 * planOldEditionsAway and posts the result back through handOver_. There carryOut moves each
 * removal to the trash through trash_ and reports a KeepOutcome through told_, and keepOutcomeText
 * turns that outcome into one line. Only one plan is made at a time (planning_), and planning and
 * removal happen only while App is idle and no other program holds the save folder.
 */
#include "app/disk_keeper.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "app/app.h"
#include "app/messages.h"

namespace pagiro {

namespace {

namespace fs = std::filesystem;

bool isThere(const fs::path& path) {
    std::error_code error;
    // symlink_status counts a dangling link as present; an error other than not found also counts
    // as present, so the removal is still tried.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace

// The parts are joined with "；" after a prefix chosen by the kind; when there is nothing to report
// the text is empty.
std::string keepOutcomeText(const KeepOutcome& outcome) {
    std::vector<std::string> parts;
    if (outcome.files > 0) {
        std::string moved = "已移到回收站：" + std::to_string(outcome.files) + " 个文件";
        if (outcome.editions > 0) moved += "（" + std::to_string(outcome.editions) + " 期）";
        parts.push_back(std::move(moved));
    }
    if (outcome.refused) parts.push_back(message::withCause("无法移到回收站，其余未动", *outcome.refused));
    if (outcome.listing) parts.push_back(message::withCause("无法读取保存位置", *outcome.listing));
    // One count for each Kept::Why, indexed by its value.
    std::array<std::size_t, 6> count{};
    std::size_t pagesKept = 0;
    const Kept* damaged = nullptr;
    for (const Kept& kept : outcome.kept) {
        // A run's tiles are no business of folders of other editions: the
        // archive page says which records cannot be read.
        if (outcome.kind == KeepOutcome::Kind::tiles && kept.why == Kept::Why::recordUnreadable) continue;
        ++count[static_cast<std::size_t>(kept.why)];
        pagesKept += kept.pages.size();
        // The first damaged PDF found supplies the cause shown for all of them.
        if (kept.why == Kept::Why::pdfDamaged && !damaged) damaged = &kept;
    }
    const auto counted = [&](Kept::Why why) { return count[static_cast<std::size_t>(why)]; };
    if (counted(Kept::Why::incomplete) > 0) {
        parts.push_back(std::to_string(counted(Kept::Why::incomplete)) + " 期不全在 PDF 中，保留");
    }
    if (counted(Kept::Why::notInPdf) > 0) {
        parts.push_back(std::to_string(pagesKept) + " 页不在核对过的 PDF 中，保留其图块");
    }
    if (damaged) {
        parts.push_back(message::withCause(std::to_string(counted(Kept::Why::pdfDamaged)) + " 个 PDF 核对未通过，保留",
                                           *damaged->failure));
    }
    if (counted(Kept::Why::recordUnreadable) > 0) {
        parts.push_back(std::to_string(counted(Kept::Why::recordUnreadable)) + " 个文件夹的记录无法读取，未动");
    }
    if (counted(Kept::Why::outsideSaveFolder) > 0) {
        parts.push_back(std::to_string(counted(Kept::Why::outsideSaveFolder)) + " 处链接指向保存位置以外，未动");
    }
    if (counted(Kept::Why::notNamed) > 0) {
        parts.push_back(std::to_string(counted(Kept::Why::notNamed)) + " 个文件或文件夹不在记录中，未动");
    }
    if (parts.empty()) return {};
    std::string text = outcome.kind == KeepOutcome::Kind::tiles ? "只保留 PDF：" : "保留天数：";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : "；") + parts[i];
    return text;
}

// app and today are called again on each use, so a check always sees the current App and date.
DiskKeeper::DiskKeeper(Ui& ui, std::function<App&()> app, std::function<std::chrono::sys_days()> today,
                       MoveToTrash trash, std::function<void(const KeepOutcome&)> told)
    : ui_(ui),
      app_(std::move(app)),
      today_(std::move(today)),
      trash_(std::move(trash)),
      told_(std::move(told)),
      handOver_(ui) {}

DiskKeeper::~DiskKeeper() {
    // A plan still being made comes back to nobody.
    handOver_.close();
}

void DiskKeeper::set(DiskKeeping keeping) {
    // Another age is applied today, not tomorrow.
    if (keeping.days != keeping_.days) aged_.reset();
    keeping_ = keeping;
    // Once pdfOnly is off, editions waiting to lose their tiles are dropped.
    if (!keeping_.pdfOnly) tilesWaiting_.clear();
    timer_.reset();
    // The repeating timer runs only while an age is set; without one, only App events and set()
    // call next().
    if (keeping_.days) timer_ = ui_.startTimer(keeping_.checkPeriod, true, [this] { next(); });
    next();
}

void DiskKeeper::heard(const AppEvent& event) {
    std::visit(Overloaded{
                   [&](const EditionRunEnded& ended) {
                       // Only complete edition runs are queued, each edition at most once.
                       if (!keeping_.pdfOnly || !ended.counts.complete()) return;
                       if (std::find(tilesWaiting_.begin(), tilesWaiting_.end(), ended.edition) == tilesWaiting_.end()) {
                           tilesWaiting_.push_back(ended.edition);
                       }
                       next();
                   },
                   [&](const AllSettled&) { next(); },
                   IgnoreKinds<AddressRefused, ListingBegan, EditionFound, ListingEnded, EditionRunBegan, BatchBegan,
                               BatchRefused, FolderMovedAside, PageRequested, PageQueued, PageNotQueued, BatchEnded,
                               BatchesHeld, UnfinishedTakenUp, SessionNotRestored, TileDamaged, PageSettled,
                               OutputWritten, OutputFailed, OutputNotMade>{},
               },
               event);
}

void DiskKeeper::next() {
    const std::chrono::sys_days today = today_();
    // Ageing is due at most once a day: aged_ is set to today when an ageing plan starts, and is
    // cleared if that plan could not be carried out.
    const bool ageingDue = keeping_.days && aged_ != today;
    if (planning_ || (tilesWaiting_.empty() && !ageingDue)) return;
    App& app = app_();
    // Looked at again once everything has settled; never in a save folder
    // another program holds.
    if (!app.idle() || app.lockSaveFolder()) return;
    const fs::path saveFolder = app.settings().outputFolder;
    KeepOutcome::Kind kind = KeepOutcome::Kind::tiles;
    std::function<DiskPlan(std::stop_token)> plan;
    std::function<void()> again;  // when App is busy by the time the plan is back
    // Waiting tiles come before ageing, and are taken in the order they were queued; again() puts
    // an edition back at the front.
    if (!tilesWaiting_.empty()) {
        Edition edition = tilesWaiting_.front();
        tilesWaiting_.erase(tilesWaiting_.begin());
        plan = [saveFolder, edition](std::stop_token stop) { return planTilesAway(saveFolder, edition, stop); };
        again = [this, edition] { tilesWaiting_.insert(tilesWaiting_.begin(), edition); };
    } else {
        kind = KeepOutcome::Kind::editions;
        aged_ = today;
        // The plan captures copies of the folder, date and days, so making it reads none of the
        // keeper's members.
        plan = [saveFolder, today, days = *keeping_.days](std::stop_token stop) {
            return planOldEditionsAway(saveFolder, today, days, stop);
        };
        again = [this] { aged_.reset(); };
    }
    planning_ = true;
    worker_.push([this, kind, saveFolder, plan = std::move(plan), again = std::move(again)](std::stop_token stop) {
        // made = plan(stop) runs when this lambda is built inside the worker's task, and only its
        // result is carried into the posted task.
        handOver_.post([this, kind, saveFolder, made = plan(stop), again] {
            // planning_ is cleared first so that the next() at the end can start another plan.
            planning_ = false;
            App& now = app_();
            const bool stillAsked = kind == KeepOutcome::Kind::tiles ? keeping_.pdfOnly : keeping_.days.has_value();
            // The folder or the setting may have changed while the plan was made; such a plan is
            // dropped without removing anything.
            if (now.settings().outputFolder != saveFolder || !stillAsked) {
                // Another save folder since, or unticked: this plan is not wanted.
            } else if (!now.idle() || now.lockSaveFolder()) {
                again();
            } else {
                carryOut(kind, saveFolder, made);
            }
            next();
        });
    });
}

// Removals are tried in the plan's order. The check for the save folder comes before each move to
// the trash, and the first refusal stops the rest, leaving them untouched. An edition with a
// refused removal is not counted as gone, although the files already moved still count.
void DiskKeeper::carryOut(KeepOutcome::Kind kind, const fs::path& saveFolder, const DiskPlan& plan) {
    KeepOutcome outcome;
    outcome.kind = kind;
    outcome.kept = plan.kept;
    outcome.listing = plan.failure;
    std::vector<Edition> editions;
    for (const Removal& removal : plan.removals) {
        if (!isThere(removal.path)) continue;  // gone by other hands since
        std::optional<Failure> refused = stillInside(saveFolder, removal.path);
        if (!refused) refused = trash_(removal.path);
        if (refused) {
            outcome.refused = std::move(refused);
            std::erase(editions, removal.edition);  // not gone whole
            break;
        }
        outcome.files += removal.files;
        if (std::find(editions.begin(), editions.end(), removal.edition) == editions.end()) {
            editions.push_back(removal.edition);
        }
    }
    if (kind == KeepOutcome::Kind::editions) outcome.editions = editions.size();
    if (told_) told_(outcome);
}

}  // namespace pagiro
