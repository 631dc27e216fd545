#include "downloads/engine/transfer_driver.h"

#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "web/origin.h"

namespace pagiro {
namespace {

// Easy handles kept for reuse.
constexpr std::size_t maxIdleHandles = 16;
// The longest wait without a look at the retries.
constexpr int maxPollMs = 1000;

RequestPolicy policyOf(const EngineOptions& options) {
    RequestPolicy policy;
    policy.origin = options.origin;
    policy.maxRedirects = options.maxRedirects;
    policy.connectTimeout = options.connectTimeout;
    policy.lowSpeedBytes = options.lowSpeedBytes;
    policy.lowSpeedTime = options.lowSpeedTime;
    policy.maxBytes = options.maxFileBytes;
    return policy;
}

EngineEvent failedEvent(const DownloadState& state, std::int64_t bytes, Failure failure) {
    return {EngineEventKind::failed, state.id, bytes, std::move(failure)};
}

}  // namespace

TransferDriver::TransferDriver(DownloadBook& book, const EngineOptions& options)
    : book_(book),
      options_(options),
      policy_(policyOf(options)),
      multi_(curl_multi_init()),
      thread_([this] { loop(); }) {}

TransferDriver::~TransferDriver() { shutdown(); }

void TransferDriver::shutdown() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(commandMutex_);
        quitting_ = true;
    }
    curl_multi_wakeup(multi_.get());
    thread_.join();
    for (auto& [id, entry] : entries_) {
        if (entry.attached) curl_multi_remove_handle(multi_.get(), entry.transfer->easy());
    }
    entries_.clear();
    idleHandles_.clear();
}

void TransferDriver::start(std::shared_ptr<DownloadState> state) { post({std::move(state), {}}); }

void TransferDriver::cancel(DownloadId id) { post({nullptr, id}); }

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
    ::pthread_setname_np(::pthread_self(), "pagiro-transfer");
    const long perHost = std::max(1, options_.maxHostConnections);
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, perHost);
    std::vector<Command> batch;
    for (;;) {
        {
            const std::lock_guard lock(commandMutex_);
            if (quitting_) return;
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
        curl_multi_poll(multi_.get(), nullptr, 0, pollTimeoutMs(), nullptr);
    }
}

void TransferDriver::apply(Command& command) {
    if (command.start) {
        const std::shared_ptr<DownloadState> state = command.start;
        try {
            admit(std::move(command.start));
        } catch (...) {
            giveUp(state);
        }
        return;
    }
    const auto found = entries_.find(command.cancel.value);
    if (found == entries_.end()) return;
    drop(found->second);
}

void TransferDriver::admit(std::shared_ptr<DownloadState> state) {
    if (!state->ownsTarget) {
        book_.end(state, failedEvent(*state, 0, {Cause::fileBusy, {}}), false);
        return;
    }
    std::error_code error;
    if (std::filesystem::is_regular_file(state->target, error)) {
        const auto size = std::filesystem::file_size(state->target, error);
        if (!error) {
            book_.end(state, {EngineEventKind::finished, state->id, static_cast<std::int64_t>(size), std::nullopt},
                      false);
            return;
        }
    }
    const std::optional<Origin> origin = parseOrigin(state->url);
    if (!origin) {
        book_.end(state, failedEvent(*state, 0, {Cause::badAddress, state->url}), false);
        return;
    }
    Host& host = hosts_[origin->text()];
    const std::uint64_t id = state->id.value;
    entries_.emplace(id, Entry{std::move(state), &host, nullptr, false, 0});
    host.waiting.push_back(id);
}

bool TransferDriver::fillSlots() {
    const int perHost = std::max(1, options_.maxHostConnections);
    for (auto& [key, host] : hosts_) {
        while (host.active < perHost && !host.waiting.empty()) {
            const std::uint64_t id = host.waiting.front();
            host.waiting.pop_front();
            const auto found = entries_.find(id);
            if (found == entries_.end() || found->second.attached) continue;
            try {
                activate(found->second);
            } catch (...) {
                giveUp(found->second);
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
void TransferDriver::giveUp(const std::shared_ptr<DownloadState>& state) {
    try {
        book_.end(state, failedEvent(*state, state->bytesDone.load(), {Cause::network, "out of memory"}), true);
    } catch (...) {
    }
}

void TransferDriver::giveUp(Entry& entry) {
    giveUp(entry.state);
    drop(entry);
}

void TransferDriver::activate(Entry& entry) {
    if (!entry.transfer) entry.transfer = std::make_unique<Transfer>(entry.state, book_, options_, policy_);
    std::unique_ptr<CurlHandle> handle;
    if (idleHandles_.empty()) {
        handle = std::make_unique<CurlHandle>();
    } else {
        handle = std::move(idleHandles_.back());
        idleHandles_.pop_back();
    }
    if (std::optional<Outcome> atOnce = entry.transfer->begin(std::move(handle))) {
        settle(entry, std::move(*atOnce));
        return;
    }
    curl_multi_add_handle(multi_.get(), entry.transfer->easy());
    entry.attached = true;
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
    const auto found = entries_.find(transfer->state()->id.value);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    try {
        Outcome outcome = transfer->judge(result);
        detachFromMulti(entry);
        settle(entry, std::move(outcome));
    } catch (...) {
        giveUp(entry);
    }
}

void TransferDriver::settle(Entry& entry, Outcome outcome) {
    Transfer& transfer = *entry.transfer;
    const std::shared_ptr<DownloadState>& state = entry.state;
    switch (outcome.kind) {
    case Outcome::Kind::complete:
        transfer.complete();  // renamed while the ".tmp" is still open and locked
        break;
    case Outcome::Kind::retry:
        if (entry.retriesDone < options_.retryCount) {
            const auto wait = options_.retryWait * (1LL << std::min(entry.retriesDone, 16));
            ++entry.retriesDone;
            book_.report(state, {EngineEventKind::retrying, state->id, transfer.position(), std::move(outcome.failure)});
            keepForReuse(transfer.detach());
            retries_.emplace(Clock::now() + wait, state->id.value);
            return;
        }
        [[fallthrough]];
    case Outcome::Kind::failed: {
        Failure failure = outcome.failure.value_or(Failure{Cause::network, {}});
        // A ".tmp" another owner holds is not this download's to touch.
        if (failure.cause == Cause::fileBusy) {
            book_.end(state, failedEvent(*state, transfer.position(), std::move(failure)), false);
        } else {
            transfer.fail(std::move(failure));
        }
        break;
    }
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
    entries_.erase(entry.state->id.value);
}

void TransferDriver::keepForReuse(std::unique_ptr<CurlHandle> handle) {
    if (!handle || !handle->easy || idleHandles_.size() >= maxIdleHandles) return;
    curl_easy_reset(handle->easy.get());
    idleHandles_.push_back(std::move(handle));
}

void TransferDriver::promoteDueRetries() {
    const auto now = Clock::now();
    while (!retries_.empty() && retries_.begin()->first <= now) {
        const std::uint64_t id = retries_.begin()->second;
        retries_.erase(retries_.begin());
        const auto found = entries_.find(id);
        // First in line: it had its turn already.
        if (found != entries_.end()) found->second.host->waiting.push_front(id);
    }
}

int TransferDriver::pollTimeoutMs() const {
    if (retries_.empty()) return maxPollMs;
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(retries_.begin()->first - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(due.count(), 0, maxPollMs));
}

}  // namespace pagiro
