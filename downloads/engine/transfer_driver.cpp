/*
 * One thread moves downloads from posted commands through per-host lines into libcurl and settles
 * each attempt's end. Commands are swapped out under commandMutex_ in batches, and every other
 * structure is touched only by this thread until shutdown joins it. Entries, keyed by download id,
 * hold the Run, its Host, its Transfer and its retry count. Tickets in host lines and in retries_
 * carry the run number, so a place left by a dropped or replaced run finds no entry and is
 * skipped. Easy handles are reset and pooled, at most 16, for the next activation.
 */
#include "downloads/engine/transfer_driver.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/os.h"
#include "web/origin.h"

namespace pagiro {
namespace {

// Easy handles kept for reuse.
constexpr std::size_t maxIdleHandles = 16;
// The longest wait without a look at the retries.
constexpr int maxPollMs = 1000;

EngineEvent failedEvent(const DownloadState& state, std::int64_t bytes, Failure failure) {
    return {EngineEventKind::failed, state.id, bytes, std::move(failure)};
}

}  // namespace

TransferDriver::TransferDriver(DownloadBook& book, const RequestPolicy& policy, const EngineOptions& options)
    : book_(book),
      options_(options),
      policy_(policy),
      multi_(curl_multi_init()),
      thread_([this] { loop(); }) {}

TransferDriver::~TransferDriver() { shutdown(); }

void TransferDriver::shutdown() {
    // After a first shutdown the thread is no longer joinable, so the destructor's call does
    // nothing.
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(commandMutex_);
        quitting_ = true;
    }
    // Breaks curl_multi_poll so the loop sees quitting_ now rather than after up to maxPollMs.
    curl_multi_wakeup(multi_.get());
    thread_.join();
    // After the join no other thread touches entries_; attached handles leave the multi handle
    // before their Transfers are destroyed.
    for (auto& [id, entry] : entries_) {
        if (entry.attached) curl_multi_remove_handle(multi_.get(), entry.transfer->easy());
    }
    entries_.clear();
    idleHandles_.clear();
}

void TransferDriver::start(Run run) { post({std::move(run), {}}); }

// A cancel is a Command whose start Run holds no state.
void TransferDriver::cancel(DownloadId id) { post({Run{}, id}); }

void TransferDriver::post(Command command) {
    bool wasEmpty = false;
    {
        const std::lock_guard lock(commandMutex_);
        if (quitting_) return;
        wasEmpty = commands_.empty();
        commands_.push_back(std::move(command));
    }
    // The thread takes every command at once: one wake-up per batch.
    if (wasEmpty) curl_multi_wakeup(multi_.get());
}

void TransferDriver::loop() {
    nameThisThread("pagiro-transfer");
    // A zero or negative option still allows one connection per host; fillSlots applies the same
    // bound.
    const long perHost = std::max(1, options_.maxHostConnections);
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, perHost);
    std::vector<Command> batch;
    for (;;) {
        {
            const std::lock_guard lock(commandMutex_);
            if (quitting_) return;
            // batch is empty here, so the swap takes every queued command and leaves commands_
            // empty.
            batch.swap(commands_);
        }
        for (Command& command : batch) apply(command);
        batch.clear();
        // A burst of starts leaves no lasting room behind.
        if (batch.capacity() > 1024) batch.shrink_to_fit();
        promoteDueRetries();
        // The places ended transfers leave are filled, and the new requests
        // sent, before the next wait.
        while (fillSlots() && perform() > 0) {}
        book_.wakeDelivery();
        // Waits for socket activity, a wake-up from post or shutdown, or the next retry falling
        // due.
        curl_multi_poll(multi_.get(), nullptr, 0, pollTimeoutMs(), nullptr);
    }
}

void TransferDriver::apply(Command& command) {
    if (command.start.state) {
        // A copy, since admit takes the Run by move and giveUp still needs it if admit throws.
        const Run run = command.start;
        try {
            admit(std::move(command.start));
        } catch (...) {
            giveUp(run);
        }
        return;
    }
    const auto found = entries_.find(command.cancel.value);
    // A cancel that comes after a later run's start leaves that run alone.
    if (found == entries_.end() || book_.isLive(found->second.run)) return;
    drop(found->second);
}

void TransferDriver::admit(Run run) {
    DownloadState& state = *run.state;
    // An earlier run not let go yet is over: the book says so.
    if (const auto earlier = entries_.find(state.id.value); earlier != entries_.end()) drop(earlier->second);
    // Without its own ".tmp" the run ends at once as fileBusy, reporting the bytes already done.
    if (!run.ownsTmp) {
        book_.end(run, failedEvent(state, state.bytesDone.load(), {Cause::fileBusy, {}}));
        return;
    }
    std::error_code error;
    // A target already present ends the run as finished with its size, and no request is made. If
    // its size cannot be read, the download goes ahead.
    if (std::filesystem::is_regular_file(state.target, error)) {
        const auto size = std::filesystem::file_size(state.target, error);
        if (!error) {
            book_.end(run, {EngineEventKind::finished, state.id, static_cast<std::int64_t>(size), std::nullopt});
            return;
        }
    }
    const std::optional<Origin> origin = parseOrigin(state.url);
    if (!origin) {
        book_.end(run, failedEvent(state, 0, {Cause::badAddress, state.url}));
        return;
    }
    // operator[] creates the Host on first use, and hosts are never erased. Entry keeps a Host
    // pointer, which stays valid because unordered_map elements do not move on rehash.
    Host& host = hosts_[origin->text()];
    const Ticket ticket{state.id.value, run.number};
    // Any earlier entry under this id was dropped above, so the emplace cannot collide.
    entries_.emplace(ticket.id, Entry{std::move(run), &host, nullptr, false, 0});
    host.waiting.push_back(ticket);
}

TransferDriver::Entry* TransferDriver::entryFor(const Ticket& ticket) {
    const auto found = entries_.find(ticket.id);
    // A ticket whose id is gone, or now belongs to a later run, gets null and is skipped.
    if (found == entries_.end() || found->second.run.number != ticket.run) return nullptr;
    return &found->second;
}

bool TransferDriver::fillSlots() {
    const int perHost = std::max(1, options_.maxHostConnections);
    for (auto& [key, host] : hosts_) {
        while (host.active < perHost && !host.waiting.empty()) {
            const Ticket ticket = host.waiting.front();
            host.waiting.pop_front();
            Entry* const entry = entryFor(ticket);
            // An entry already attached needs no second slot.
            if (!entry || entry->attached) continue;
            // activate may throw while allocating; the download then fails and is dropped, and the
            // line moves on.
            try {
                activate(*entry);
            } catch (...) {
                giveUp(*entry);
            }
        }
    }
    return !entries_.empty();
}

int TransferDriver::perform() {
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    int ended = 0;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        onDone(message->easy_handle, message->data.result);
        ++ended;
    }
    return ended;
}

// Out of memory, most likely: the download fails, the engine goes on.
void TransferDriver::giveUp(const Run& run) {
    try {
        book_.end(run, failedEvent(*run.state, run.state->bytesDone.load(), {Cause::network, "out of memory"}));
    } catch (...) {
    }
}

void TransferDriver::giveUp(Entry& entry) {
    giveUp(entry.run);
    drop(entry);
}

void TransferDriver::activate(Entry& entry) {
    // The Transfer is made once and kept across retries, so its position and validator carry over
    // to the next attempt.
    if (!entry.transfer) entry.transfer = std::make_unique<Transfer>(entry.run, book_, options_, policy_);
    std::unique_ptr<CurlHandle> handle;
    if (idleHandles_.empty()) {
        handle = std::make_unique<CurlHandle>();
    } else {
        handle = std::move(idleHandles_.back());
        idleHandles_.pop_back();
    }
    // begin returns an outcome when no request should go out; that outcome is settled at once and
    // takes no slot.
    if (std::optional<Outcome> atOnce = entry.transfer->begin(std::move(handle))) {
        settle(entry, std::move(*atOnce));
        return;
    }
    curl_multi_add_handle(multi_.get(), entry.transfer->easy());
    entry.attached = true;
    // active grows only when a handle joins the multi handle, matching the decrement in
    // detachFromMulti.
    ++entry.host->active;
}

void TransferDriver::detachFromMulti(Entry& entry) {
    if (!entry.attached) return;
    curl_multi_remove_handle(multi_.get(), entry.transfer->easy());
    entry.attached = false;
    --entry.host->active;
}

void TransferDriver::onDone(CURL* easy, CURLcode result) {
    Transfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    if (!transfer) return;
    const auto found = entries_.find(transfer->run().state->id.value);
    // A handle whose entry is gone, or whose entry now holds another Transfer, is ignored.
    if (found == entries_.end() || found->second.transfer.get() != transfer) return;
    Entry& entry = found->second;
    try {
        Outcome outcome = transfer->judge(result);
        // The handle leaves the multi handle before settle may reset it and pool it.
        detachFromMulti(entry);
        settle(entry, std::move(outcome));
    } catch (...) {
        giveUp(entry);
    }
}

void TransferDriver::settle(Entry& entry, Outcome outcome) {
    Transfer& transfer = *entry.transfer;
    const Run& run = entry.run;
    switch (outcome.kind) {
    case Outcome::Kind::complete:
        transfer.complete();  // renamed while the ".tmp" is still open and locked
        break;
    case Outcome::Kind::retry:
        if (entry.retriesDone < options_.retryCount) {
            const std::chrono::milliseconds wait =
                outcome.siteWait.value_or(options_.retryWait * (1LL << std::min(entry.retriesDone, 16)));
            ++entry.retriesDone;
            book_.report(run, {EngineEventKind::retrying, run.state->id, transfer.position(), std::move(outcome.failure),
                               wait, outcome.siteWait.has_value()});
            // The handle and file are let go before the wait, so a waiting retry holds neither.
            keepForReuse(transfer.detach());
            retries_.emplace(Clock::now() + wait, Ticket{run.state->id.value, run.number});
            return;
        }
        // Retries used up: the attempt fails like any other failure.
        [[fallthrough]];
    case Outcome::Kind::failed:
        transfer.fail(outcome.failure.value_or(Failure{Cause::network, {}}));
        break;
    // anew leaves retriesDone as it is.
    case Outcome::Kind::anew:
        // First in line again: the file changed, the download did not fail.
        keepForReuse(transfer.detach());
        entry.host->waiting.push_front(Ticket{run.state->id.value, run.number});
        return;
    }
    drop(entry);
}

// Forgets the download: its connection and its file let go, its handle kept
// for another. A place in a host queue or among the retries is skipped later.
void TransferDriver::drop(Entry& entry) {
    if (entry.transfer) {
        detachFromMulti(entry);
        keepForReuse(entry.transfer->detach());
    }
    // Erasing destroys the entry, so callers must not use it afterwards.
    entries_.erase(entry.run.state->id.value);
}

void TransferDriver::keepForReuse(std::unique_ptr<CurlHandle> handle) {
    if (!handle || !handle->easy || idleHandles_.size() >= maxIdleHandles) return;
    // The reset clears every option, so the next begin configures the handle from scratch.
    curl_easy_reset(handle->easy.get());
    idleHandles_.push_back(std::move(handle));
}

void TransferDriver::promoteDueRetries() {
    const auto now = Clock::now();
    while (!retries_.empty() && retries_.begin()->first <= now) {
        // A stale ticket is discarded here without an entry.
        const Ticket ticket = retries_.begin()->second;
        retries_.erase(retries_.begin());
        // First in line: it had its turn already.
        if (Entry* const entry = entryFor(ticket)) entry->host->waiting.push_front(ticket);
    }
}

int TransferDriver::pollTimeoutMs() const {
    if (retries_.empty()) return maxPollMs;
    // A retry due in 250.3 ms gives 251. An overdue one gives 0, and one due in 5 s gives 1000.
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(retries_.begin()->first - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(due.count(), 0, maxPollMs));
}

}  // namespace pagiro
