#include "downloads/engine/transfer_driver.h"

#include <algorithm>

namespace pagiro {
namespace {

// Easy handles kept for reuse; each holds a receive buffer.
constexpr std::size_t maxIdleHandles = 16;
// Upper bound of one wait, so retries fall due without a wake-up.
constexpr int maxPollMs = 1000;

}  // namespace

TransferDriver::TransferDriver(EventDelivery& events, int maxHostConnections)
    : events_(events),
      maxHostConnections_(std::max(1, maxHostConnections)),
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
    for (auto& [id, transfer] : transfers_) {
        if (transfer->easy) curl_multi_remove_handle(multi_.get(), transfer->easy.get());
    }
    transfers_.clear();
}

void TransferDriver::start(RunPtr run, const StartPoint& from, const NetworkOptions& options) {
    post({std::move(run), false, from, options});
}

void TransferDriver::cancel(RunPtr run) { post({std::move(run), true, {}, {}}); }

void TransferDriver::post(Command command) {
    {
        const std::lock_guard lock(commandMutex_);
        commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_.get());
}

void TransferDriver::loop() {
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(maxHostConnections_));
    std::vector<Command> batch;
    for (;;) {
        {
            const std::lock_guard lock(commandMutex_);
            if (quitting_) return;
            batch.swap(commands_);
        }
        for (Command& command : batch) apply(command);
        batch.clear();
        promoteDueRetries();
        activateWaiting();

        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) complete(message->easy_handle, message->data.result);
        }
        tendConnections();
        // Fill the places the finished transfers left before waiting.
        activateWaiting();
        curl_multi_poll(multi_.get(), nullptr, 0, pollTimeoutMs(), nullptr);
    }
}

void TransferDriver::apply(Command& command) {
    const int id = command.run->id;
    if (command.cancel) {
        const auto found = transfers_.find(id);
        if (found == transfers_.end()) return;
        Transfer& transfer = *found->second;
        if (transfer.easy) detach(transfer);
        std::erase(retrying_, id);
        transfers_.erase(found);   // a place in a host queue is skipped later
        return;
    }
    auto transfer = std::make_unique<Transfer>(std::move(command.run), command.from, command.options, events_);
    Transfer& added = *transfer;
    transfers_.emplace(id, std::move(transfer));
    enqueue(added, false);
}

void TransferDriver::enqueue(Transfer& transfer, bool atFront) {
    Host& host = hosts_[transfer.hostKey];
    if (atFront) {
        host.waiting.push_front(transfer.run->id);
    } else {
        host.waiting.push_back(transfer.run->id);
    }
}

void TransferDriver::activateWaiting() {
    for (auto& [key, host] : hosts_) {
        while (host.active < maxHostConnections_ && !host.waiting.empty()) {
            const int id = host.waiting.front();
            host.waiting.pop_front();
            const auto found = transfers_.find(id);
            if (found != transfers_.end()) activate(*found->second);
        }
    }
}

void TransferDriver::activate(Transfer& transfer) {
    if (!openTransferFile(transfer)) {
        finish(transfer, Outcome::failed);
        return;
    }
    if (transfer.total >= 0 && transfer.position == transfer.total) {
        // Stopped after the last byte: nothing is left to fetch.
        finish(transfer, Outcome::finished);
        return;
    }
    if (transfer.retriesDone > 0) events_.emit(transfer.run, EngineEvent::nextRange, transfer.position);
    if (idleHandles_.empty()) {
        transfer.easy.reset(curl_easy_init());
    } else {
        transfer.easy = std::move(idleHandles_.back());
        idleHandles_.pop_back();
    }
    configureTransfer(transfer, transfer.easy.get());
    ++hosts_[transfer.hostKey].active;
    active_.push_back(transfer.run->id);
    curl_multi_add_handle(multi_.get(), transfer.easy.get());
}

void TransferDriver::detach(Transfer& transfer) {
    curl_multi_remove_handle(multi_.get(), transfer.easy.get());
    --hosts_[transfer.hostKey].active;
    std::erase(active_, transfer.run->id);
    transfer.file.close();
    transfer.headers.reset();
    CurlEasy easy = std::move(transfer.easy);
    if (idleHandles_.size() < maxIdleHandles) {
        curl_easy_reset(easy.get());
        idleHandles_.push_back(std::move(easy));
    }
}

void TransferDriver::complete(CURL* easy, CURLcode result) {
    Transfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    if (transfer == nullptr) return;
    const Outcome outcome = judgeTransfer(*transfer, result);
    detach(*transfer);
    finish(*transfer, outcome);
}

void TransferDriver::finish(Transfer& transfer, Outcome outcome) {
    transfer.file.close();
    const int id = transfer.run->id;
    if (outcome == Outcome::retry) {
        if (transfer.retriesDone < transfer.net.retryCount) {
            const int shift = std::min(transfer.retriesDone, 20);
            ++transfer.retriesDone;
            events_.emit(transfer.run, EngineEvent::connectionEnded, transfer.position);
            transfer.retryAt = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(static_cast<std::int64_t>(transfer.net.retryWaitMs) << shift);
            retrying_.push_back(id);
            return;
        }
        outcome = Outcome::failed;
    }
    if (outcome == Outcome::finished) {
        if (transfer.announcedTotal != transfer.position) {
            events_.emit(transfer.run, EngineEvent::sizeKnown, transfer.position);
        }
        events_.emit(transfer.run, EngineEvent::connectionEnded, transfer.position);
    }
    events_.end(transfer.run, outcome == Outcome::failed, transfer.position);
    transfers_.erase(id);
}

void TransferDriver::promoteDueRetries() {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(retrying_, [&](int id) {
        Transfer& transfer = *transfers_.at(id);
        if (transfer.retryAt > now) return false;
        enqueue(transfer, true);
        return true;
    });
}

void TransferDriver::tendConnections() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<int> silent;
    for (const int id : active_) {
        Transfer& transfer = *transfers_.at(id);
        if (transfer.paused && transfer.pausedUntil <= now) resumeTransfer(transfer);
        if (isSilent(transfer, now)) silent.push_back(id);
    }
    for (const int id : silent) {
        Transfer& transfer = *transfers_.at(id);
        detach(transfer);
        finish(transfer, Outcome::retry);
    }
}

int TransferDriver::pollTimeoutMs() const {
    using std::chrono::milliseconds;
    auto timeout = milliseconds(maxPollMs);
    const auto now = std::chrono::steady_clock::now();
    const auto shorten = [&](std::chrono::steady_clock::time_point due) {
        timeout = std::clamp(std::chrono::ceil<milliseconds>(due - now), milliseconds(0), timeout);
    };
    for (const int id : retrying_) shorten(transfers_.at(id)->retryAt);
    for (const int id : active_) {
        const Transfer& transfer = *transfers_.at(id);
        if (transfer.paused) {
            shorten(transfer.pausedUntil);
        } else if (transfer.run->param.receiveTimeout > 0) {
            shorten(transfer.lastByteAt + milliseconds(transfer.run->param.receiveTimeout));
        }
    }
    return static_cast<int>(timeout.count());
}

}  // namespace pagiro
