#pragma once
// The paper saving itself every day: once a day at the time the user set
// (and at once when today's time has passed without a run, as after a late
// start), the viewer address is listed and its edition is run whole, unless
// the save folder holds it already. A run that ends with something missing
// is tried again later that day, a few times. It never starts while the
// user's own work is under way; it waits for that to settle.
//
// It keeps its time with the Ui's timers and reads the time of day from a
// clock it is given, so that a test advances both.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "app/ui.h"
#include "base/failure.h"
#include "catalogue/section.h"

namespace pagiro {

class App;
struct SavedArchive;

struct ScheduleSettings {
    bool enabled = false;
    std::chrono::minutes timeOfDay{6 * 60 + 30};
    std::string viewerAddress;
    // A run that ended with something missing is tried again this much later,
    // up to tries runs a day.
    std::chrono::minutes retryAfter{30};
    int tries = 4;
    // How often the clock is looked at: a long single timer would miss a
    // changed clock, a suspended machine or a change of daylight saving.
    std::chrono::milliseconds checkPeriod{std::chrono::minutes(1)};
};

using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;
using LocalClock = std::function<LocalTime()>;

struct ScheduledOutcome {
    enum class Kind {
        saved,         // the run ended with everything on disk
        alreadySaved,  // the save folder held the edition: nothing was run
        willRetry,     // something is missing; tried again at retryAt
        failed,        // something is still missing after the last try of the day
    };
    Kind kind = Kind::saved;
    Edition edition;                // empty when the listing failed
    std::optional<Failure> failure;  // the listing's
    SettleCounts counts;            // the run's
    std::size_t pages = 0;          // the edition's, as listed
    int tries = 0;                  // runs today so far
    LocalTime retryAt{};
};

// The words of a desktop notice for the outcome; nothing for one not worth
// a notice (an edition that was saved already, a try that will be repeated).
struct OutcomeNotice {
    std::string title;
    std::string body;
};
std::optional<OutcomeNotice> noticeOf(const ScheduledOutcome& outcome);

// Whether every output asked for, of every page of every listed section, is
// vouched for by its record and on disk.
bool editionSaved(const SavedArchive& archive, const Edition& edition, const std::vector<Section>& sections,
                  OutputSet asked);

class Schedule {
public:
    // app: the App of the moment (the window replaces it when the save
    // folder or the site changes, only while it is idle). told hears every
    // outcome.
    Schedule(Ui& ui, std::function<App&()> app, LocalClock clock,
             std::function<void(const ScheduledOutcome&)> told);
    ~Schedule();
    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;

    // Takes effect at once: looks at the clock now, then every checkPeriod.
    // A run under way goes on to its end.
    void set(ScheduleSettings settings);
    const ScheduleSettings& settings() const { return settings_; }

    // How the viewer address is listed, when the view keeps track of what it
    // lists; App::fetchList otherwise.
    void listThrough(std::function<void(const std::string&)> list) { list_ = std::move(list); }

    // Every event App tells; the schedule follows the runs it asked for.
    void heard(const AppEvent& event);

    // Whether a listing or a run the schedule asked for is under way.
    bool busy() const { return phase_ != Phase::waiting; }

private:
    enum class Phase { waiting, listing, running };
    void check();
    void listed(const ListingEnded& ended);
    void endTry(std::optional<Failure> failure, const SettleCounts& counts);
    void tell(ScheduledOutcome::Kind kind, std::optional<Failure> failure, const SettleCounts& counts);

    Ui& ui_;
    std::function<App&()> app_;
    LocalClock clock_;
    std::function<void(const ScheduledOutcome&)> told_;
    std::function<void(const std::string&)> list_;
    ScheduleSettings settings_;
    std::unique_ptr<Timer> timer_;

    Phase phase_ = Phase::waiting;
    Edition edition_;
    std::size_t pages_ = 0;  // the listed edition's
    std::chrono::local_days day_{};              // the day the tries count for
    std::optional<std::chrono::local_days> done_;  // the day whose edition needs nothing more
    int tries_ = 0;
    int idleChecks_ = 0;  // looks in a row that found App idle while a try was under way
    LocalTime nextTry_{};
};

}  // namespace pagiro
