/*
 * Runs the daily automatic download and decides whether an edition is already saved. check(),
 * called on a repeating timer, starts a try once today's time of day has passed and App is idle,
 * by listing the viewer address. heard() follows App's events through the phases: listed() either
 * finds the edition complete in the saved catalogue or starts downloading every section, and the
 * edition's run end, or any failure, ends the try. endTry() counts tries and either sets the next
 * try after retryAfter or gives up for the day. done_, day_, tries_ and nextTry_ carry the day's
 * state between checks, and tell() reports each outcome through told_.
 */
#include "app/schedule.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/app.h"
#include "app/archive_days.h"
#include "app/messages.h"
#include "archive/archive_index.h"
#include "archive/saved_archive.h"
#include "batch/page_plan.h"

namespace pagiro {

namespace {

std::string editionText(const Edition& edition) { return edition.publication + " " + edition.date; }

// The section's pages asked for, by its code; nothing for a range that gives none.
std::optional<std::map<std::string, std::vector<int>>> pagesOf(const std::vector<Section>& sections) {
    std::map<std::string, std::vector<int>> pages;
    for (const Section& section : sections) {
        const std::optional<PageRange> range = pageRange(section);
        // One section without a range makes the whole check fail, so such an edition is never
        // taken as saved.
        if (!range) return std::nullopt;
        for (int page = range->first; page <= range->last; ++page) pages[section.code].push_back(page);
    }
    return pages;
}

}  // namespace

bool editionSaved(const SavedArchive& archive, const Edition& edition, const std::vector<Section>& sections,
                  OutputSet asked) {
    const auto pages = pagesOf(sections);
    // With no sections, or any section lacking a range, the result is false and a download is
    // attempted.
    if (sections.empty() || !pages) return false;
    for (const SavedEdition& saved : archive.editions) {
        if (saved.publication != edition.publication || saved.date != edition.date) continue;
        // Every section listed, each with every output asked for: a day made
        // in part is finished, not passed over.
        std::set<std::string> codes;
        // Saved sections that were not asked for do not matter; only the asked codes must all be
        // present.
        for (const SavedSection& section : saved.sections) codes.insert(section.code);
        if (!std::all_of(sections.begin(), sections.end(),
                         [&](const Section& section) { return codes.contains(section.code); })) {
            continue;
        }
        // If this saved record is incomplete, any further record for the same publication and date
        // is tried.
        if (planOfSaved(saved, asked, *pages).complete()) return true;
    }
    return false;
}

std::optional<OutcomeNotice> noticeOf(const ScheduledOutcome& outcome) {
    using Kind = ScheduledOutcome::Kind;
    // Only saved and failed outcomes produce a notice; an edition already saved and a pending
    // retry stay silent.
    switch (outcome.kind) {
        case Kind::saved:
            return OutcomeNotice{"Pagiro：已保存", "每天自动下载：" + editionText(outcome.edition) + " 已全部保存。"};
        case Kind::failed: {
            std::string why;
            if (outcome.failure) {
                why = message::withCause("获取列表失败", *outcome.failure);
            } else {
                // What is missing, as the status bar says it after "任务下载全部完成！".
                why = editionText(outcome.edition) + " 不完整" +
                      message::allSettled(outcome.counts).substr(message::allDone.size());
            }
            return OutcomeNotice{"Pagiro：自动下载未完成",
                                 "每天自动下载：" + why + "；今天试了 " + std::to_string(outcome.tries) + " 次。"};
        }
        case Kind::alreadySaved:
        case Kind::willRetry:
            return std::nullopt;
    }
    return std::nullopt;
}

Schedule::Schedule(Ui& ui, std::function<App&()> app, LocalClock clock,
                   std::function<void(const ScheduledOutcome&)> told)
    : ui_(ui), app_(std::move(app)), clock_(std::move(clock)), told_(std::move(told)) {}

Schedule::~Schedule() = default;

void Schedule::set(ScheduleSettings settings) {
    // Only a new time or address clears today's state. Turning the schedule off and on, or
    // changing the period, keeps a day already done.
    const bool changed = settings.timeOfDay != settings_.timeOfDay || settings.viewerAddress != settings_.viewerAddress;
    settings_ = std::move(settings);
    // Another time or another paper: today's is asked for anew, with all its tries.
    if (changed) {
        done_.reset();
        day_ = {};
    }
    // The old timer goes first; when disabled, none is left running.
    timer_.reset();
    if (!settings_.enabled) return;
    timer_ = ui_.startTimer(settings_.checkPeriod, true, [this] { check(); });
    // Checks at once, so a time already passed today does not wait a whole period.
    check();
}

void Schedule::check() {
    if (phase_ != Phase::waiting) {
        // A run whose end was never told (App replaced, an event lost) would
        // hold the schedule for good: App idle at two looks in a row ends
        // the try.
        idleChecks_ = app_().idle() ? idleChecks_ + 1 : 0;
        if (idleChecks_ >= 2) endTry(Failure{Cause::cancelled, "运行没有结束的消息"}, {});
        return;
    }
    if (!settings_.enabled || settings_.viewerAddress.empty()) return;
    const LocalTime now = clock_();
    const auto today = std::chrono::floor<std::chrono::days>(now);
    // For example, with timeOfDay at 6 h and now 05:30, nothing happens yet. A day already done
    // also waits until the next day.
    if (done_ == today || now - today < settings_.timeOfDay) return;
    // A new day starts with no tries and no waiting for a retry.
    if (day_ != today) {
        day_ = today;
        tries_ = 0;
        nextTry_ = {};
    }
    if (now < nextTry_) return;
    App& app = app_();
    // Marked as listing before the call, so the events it sets off are heard in this phase.
    if (!app.idle()) return;  // the user's own work first; looked at again next period
    phase_ = Phase::listing;
    idleChecks_ = 0;
    edition_ = {};
    // When list_ is set, it does the listing instead of App::fetchList.
    if (list_) {
        list_(settings_.viewerAddress);
    } else {
        app.fetchList(settings_.viewerAddress);
    }
}

void Schedule::heard(const AppEvent& event) {
    std::visit(Overloaded{
                   [&](const EditionFound& found) {
                       // The last edition found while listing is the one followed.
                       if (phase_ == Phase::listing) edition_ = found.edition;
                   },
                   [&](const ListingEnded& ended) {
                       if (phase_ == Phase::listing) listed(ended);
                   },
                   [&](const AddressRefused& refused) {
                       if (phase_ == Phase::listing) endTry(Failure{Cause::offSite, refused.address}, {});
                   },
                   [&](const EditionRunEnded& ended) {
                       // Runs of other editions, such as the user's own downloads, are ignored.
                       if (phase_ != Phase::running || !(ended.edition == edition_)) return;
                       if (ended.counts.complete()) {
                           done_ = day_;
                           phase_ = Phase::waiting;
                           tell(ScheduledOutcome::Kind::saved, std::nullopt, ended.counts);
                       } else {
                           endTry(std::nullopt, ended.counts);
                       }
                   },
                   IgnoreKinds<ListingBegan, EditionRunBegan, BatchBegan, BatchRefused, FolderMovedAside,
                               PageRequested, PageQueued, PageNotQueued, BatchEnded, BatchesHeld,
                               UnfinishedTakenUp, SessionNotRestored, TileDamaged, PageSettled, OutputWritten, OutputFailed,
                               OutputNotMade, AllSettled>{},
               },
               event);
}

void Schedule::listed(const ListingEnded& ended) {
    if (ended.failure) {
        endTry(ended.failure, {});
        return;
    }
    App& app = app_();
    pages_ = 0;
    for (const Section& section : app.sections()) {
        // Kept for the outcome; a range of 1 to 12 adds 12, and a section without a range adds
        // nothing.
        if (const auto range = pageRange(section)) pages_ += static_cast<std::size_t>(range->last - range->first + 1);
    }
    if (app.sections().empty()) {
        // An empty listing counts as a failed try, like a listing error.
        endTry(Failure{Cause::badContent, "没有版面"}, {});
        return;
    }
    // From the catalogue here, once a day: the records' and folders' time
    // stamps are looked at, and only a record that changed is read.
    if (editionSaved(readCatalogue(app.settings().outputFolder), edition_, app.sections(),
                     outputsAsked(app.settings().assemblePages, app.recogniseText(), app.editionPdf()))) {
        done_ = day_;
        phase_ = Phase::waiting;
        tell(ScheduledOutcome::Kind::alreadySaved, std::nullopt, {});
        return;
    }
    // Set before the download starts, so its run's end is heard in this phase.
    phase_ = Phase::running;
    app.downloadAllSections();
}

void Schedule::endTry(std::optional<Failure> failure, const SettleCounts& counts) {
    phase_ = Phase::waiting;
    idleChecks_ = 0;
    // Every end counts as a try. At the limit, the day is closed and the failure is told;
    // otherwise the next try waits retryAfter from now.
    ++tries_;
    if (tries_ >= settings_.tries) {
        done_ = day_;
        tell(ScheduledOutcome::Kind::failed, std::move(failure), counts);
        return;
    }
    nextTry_ = clock_() + settings_.retryAfter;
    tell(ScheduledOutcome::Kind::willRetry, std::move(failure), counts);
}

void Schedule::tell(ScheduledOutcome::Kind kind, std::optional<Failure> failure, const SettleCounts& counts) {
    // Nothing is reported when no listener was given. When the schedule gives up, retryAt still
    // holds the last retry time.
    if (!told_) return;
    ScheduledOutcome outcome;
    outcome.kind = kind;
    outcome.edition = edition_;
    outcome.failure = std::move(failure);
    outcome.counts = counts;
    outcome.pages = pages_;
    outcome.tries = tries_;
    outcome.retryAt = nextTry_;
    told_(outcome);
}

}  // namespace pagiro
