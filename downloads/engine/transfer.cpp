#include "downloads/engine/transfer.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <new>
#include <system_error>

#include "base/file_system.h"
#include "downloads/engine/content_range.h"
#include "downloads/engine/image_check.h"
#include "downloads/engine/retry_after.h"
#include "downloads/engine/validator_file.h"

namespace pagiro {
namespace {

// Worth another attempt from the bytes done.
bool isTransient(const Failure& failure, long status) {
    switch (failure.cause) {
    case Cause::timeout:
    case Cause::tooSlow:
    case Cause::network:
    case Cause::cannotConnect:  // the server may be back for the next attempt
    case Cause::hostNotFound:   // a name server that did not answer in time
    case Cause::shortBody:
    case Cause::badContent:  // an answer that did not fit the bytes done: they are dropped
    case Cause::notAnImage:
        return true;
    case Cause::httpStatus:
        return status >= 500 || status == 429;
    default:
        return false;
    }
}

// A weak ETag names a version, not its bytes: it vouches for no continuation.
bool isWeak(const std::string& validator) { return validator.starts_with("W/"); }

// The strong comparison: a rest is appended only to the bytes of the version
// it was asked for.
bool sameBytes(const std::string& sent, const std::string& answered) {
    return !sent.empty() && !isWeak(sent) && sent == answered;
}

Outcome retryOrFail(Failure failure, long status) {
    const bool transient = isTransient(failure, status);
    return {transient ? Outcome::Kind::retry : Outcome::Kind::failed, std::move(failure)};
}

}  // namespace

Transfer::Transfer(Run run, DownloadBook& book, const EngineOptions& options, const RequestPolicy& policy)
    : run_(std::move(run)),
      state_(*run_.state),
      book_(book),
      options_(options),
      policy_(policy),
      position_(state_.bytesDone.load(std::memory_order_relaxed) > 0 ? state_.bytesDone.load(std::memory_order_relaxed)
                                                                    : notLookedAt),
      validator_(state_.validator) {}

Transfer::~Transfer() { keepValidator(); }

CURL* Transfer::easy() const { return attempt_ ? attempt_->handle->easy.get() : nullptr; }

std::optional<Outcome> Transfer::begin(std::unique_ptr<CurlHandle> handle) {
    attempt_ = std::make_unique<Attempt>();
    attempt_->handle = std::move(handle);
    if (!attempt_->handle->easy) return Outcome{Outcome::Kind::failed, Failure{Cause::network, "out of memory"}};
    std::optional<Failure> failure;
    // Under the book's lock: a download paused or removed meanwhile never
    // creates or cuts its file again.
    if (!book_.whileLive(run_, [&] { failure = openFile(); })) {
        return Outcome{Outcome::Kind::failed, Failure{Cause::cancelled, {}}};
    }
    if (failure) return Outcome{Outcome::Kind::failed, std::move(failure)};
    // Every byte of an earlier attempt's announced size is there.
    if (total_ >= 0 && position_ == total_) return checkedComplete();
    configure();
    return std::nullopt;
}

// The file is the truth: go on from what it really holds, and never past the
// bytes done that the validator vouches for. Bytes no validator vouches for
// are void: without If-Range a changed file would be spliced.
std::optional<Failure> Transfer::openFile() {
    LockedFile& file = attempt_->file;
    if (auto failure = file.open(state_.tmp)) return failure;
    std::int64_t size = 0;
    if (auto failure = file.size(size)) return failure;
    if (position_ == notLookedAt && size > 0) {
        // Left by another run: what vouches for its bytes was kept beside it, or nothing does.
        validator_ = readValidatorFile(state_.validatorFile);
        state_.validator = validator_;
        state_.sideFile = validator_.empty() ? SideFile::stale : SideFile::current;
    }
    if (validator_.empty()) position_ = 0;
    if (size > position_) {
        if (auto failure = file.truncate(position_)) return failure;
    } else {
        position_ = size;
    }
    if (position_ == 0) {
        validator_.clear();
        state_.validator.clear();
        forgetValidator();
    }
    state_.bytesDone.store(position_, std::memory_order_relaxed);
    return std::nullopt;
}

void Transfer::configure() {
    Attempt& attempt = *attempt_;
    CURL* easy = attempt.handle->easy.get();
    applyRequestPolicy(easy, policy_, Fetched::file, attempt.handle->guard);
    curl_easy_setopt(easy, CURLOPT_URL, state_.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (options_.receiveBufferBytes > 0) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, options_.receiveBufferBytes);
    attempt.start = position_;
    // A continuation always names what vouches for its bytes (openFile keeps
    // none without a validator); short of memory for the line, it asks for
    // the whole file, and the answer of 200 starts it again.
    if (position_ > 0) {
        // The lines every request sends, and this one.
        attempt.headers = requestLines();
        curl_slist* const grown =
            attempt.headers ? curl_slist_append(attempt.headers.get(), ("If-Range: " + validator_).c_str()) : nullptr;
        if (grown) {
            attempt.ifRange = validator_;
            static_cast<void>(attempt.headers.release());
            attempt.headers.reset(grown);
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, attempt.headers.get());
            curl_easy_setopt(easy, CURLOPT_RANGE, (std::to_string(position_) + "-").c_str());
        }
    }
}

std::string Transfer::header(const char* name) const {
    curl_header* found = nullptr;
    if (curl_easy_header(attempt_->handle->easy.get(), name, 0, CURLH_HEADER, -1, &found) != CURLHE_OK || !found) return {};
    return found->value;
}

void Transfer::refuse(Failure failure) {
    attempt_->failure = std::move(failure);
    attempt_->body = Body::refused;
}

// The first look at an answer, before its first body byte (or at its end when
// it has none): its status, its size, its validator, and whether the bytes
// done still fit it.
void Transfer::readResponse() {
    Attempt& attempt = *attempt_;
    CURL* easy = attempt.handle->easy.get();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) {
        attempt.body = Body::discarding;  // judged at the end; the connection stays usable
        return;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::string validator = header("ETag");
    if (isWeak(validator)) validator.clear();
    if (validator.empty()) validator = header("Last-Modified");

    std::int64_t total = -1;
    bool restart = false;
    if (status == 206) {
        // A server that ignores If-Range sends the rest of whatever it has
        // now: under another validator, or none, the bytes done are void and
        // the file is fetched whole. Read to its end, the answer leaves the
        // connection for that.
        if (!attempt.ifRange.empty() && !sameBytes(attempt.ifRange, validator)) {
            attempt.restart = true;
            attempt.body = Body::discarding;
            return;
        }
        const std::string text = header("Content-Range");
        const ContentRange range = parseContentRange(text);
        if (range.start != attempt.start) {
            attempt.restart = true;
            refuse({Cause::badContent, "Content-Range: " + text});
            return;
        }
        total = range.total >= 0 ? range.total : (length >= 0 ? attempt.start + length : -1);
    } else {
        // The whole file instead of the rest: it begins again at 0.
        total = length;
        restart = attempt.start > 0;
    }
    if (total > policy_.maxFileBytes) {
        refuse({Cause::tooLarge, {}});
        return;
    }
    const bool live = book_.whileLive(run_, [&] {
        if (restart) {
            if (auto failure = attempt.file.truncate(0)) {
                attempt.failure = std::move(failure);
                return;
            }
            position_ = 0;
            state_.bytesDone.store(0, std::memory_order_relaxed);
            forgetValidator();
        }
        if (validator != validator_ && state_.sideFile == SideFile::current) state_.sideFile = SideFile::stale;
        state_.validator = validator;
        if (total >= 0 && total != announced_) {
            announced_ = total;
            book_.reportLocked(run_, {EngineEventKind::sizeKnown, state_.id, total, std::nullopt});
        }
    });
    if (!live) attempt.failure = Failure{Cause::cancelled, {}};
    if (attempt.failure) {
        attempt.body = Body::refused;
        return;
    }
    validator_ = std::move(validator);
    total_ = total;
    state_.total.store(total, std::memory_order_relaxed);
    attempt.body = Body::writing;
}

std::size_t Transfer::onBody(char* data, std::size_t, std::size_t size, void* context) noexcept {
    auto& transfer = *static_cast<Transfer*>(context);
    // Nothing may unwind through libcurl: a failure refuses the body instead.
    try {
        return transfer.take(data, size);
    } catch (const std::bad_alloc&) {
        transfer.refuse({Cause::network, "out of memory"});
    } catch (...) {
        transfer.refuse({Cause::network, "internal error"});
    }
    return 0;
}

std::size_t Transfer::take(const char* data, std::size_t size) {
    Attempt& attempt = *attempt_;
    if (attempt.body == Body::pending) readResponse();
    if (attempt.body == Body::discarding) {
        // An error page is read to its end to keep the connection, up to the cap.
        attempt.discarded += static_cast<std::int64_t>(size);
        return attempt.discarded <= policy_.maxFileBytes ? size : 0;
    }
    if (attempt.body != Body::writing) return 0;
    // Never past the announced size, never past the cap.
    const std::int64_t limit = total_ >= 0 ? total_ : policy_.maxFileBytes;
    if (static_cast<std::int64_t>(size) > limit - position_) {
        attempt.handle->guard.noteOverCap();
        refuse({Cause::tooLarge, {}});
        return 0;
    }
    if (auto failure = attempt.file.writeAt(data, size, position_)) {
        refuse(std::move(*failure));
        return 0;
    }
    position_ += static_cast<std::int64_t>(size);
    state_.bytesDone.store(position_, std::memory_order_relaxed);
    state_.sinceLastPoll.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    return size;
}

// The bytes done are void: the file begins again at 0, without a validator,
// and the next answer says how long it is.
void Transfer::restartFromZero() {
    total_ = -1;
    book_.whileLive(run_, [&] {
        if (attempt_ && attempt_->file.isOpen()) attempt_->file.truncate(0);
        position_ = 0;
        state_.bytesDone.store(0, std::memory_order_relaxed);
        state_.validator.clear();
        forgetValidator();
    });
    validator_.clear();
}

Outcome Transfer::judge(CURLcode result) {
    Attempt& attempt = *attempt_;
    CURL* easy = attempt.handle->easy.get();
    if (result == CURLE_OK && attempt.body == Body::pending) readResponse();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (attempt.restart) {
        restartFromZero();
        // A file that changed on the site is no failure: it is fetched anew
        // at once. An answer that did not fit the request costs a retry.
        if (!attempt.failure) return {Outcome::Kind::anew, {}};
        return {Outcome::Kind::retry, attempt.failure};
    }
    if (attempt.failure) return {Outcome::Kind::failed, attempt.failure};

    if (status == 416) {
        // Asked for the bytes after the end: complete when the end is where
        // the file stands; else the file changed and begins again.
        const ContentRange range = parseContentRange(header("Content-Range"));
        if (range.total >= 0 && range.total == attempt.start) {
            total_ = range.total;
            state_.total.store(total_, std::memory_order_relaxed);
            return checkedComplete();
        }
        restartFromZero();
        return {Outcome::Kind::retry, Failure{Cause::httpStatus, "416"}};
    }
    if (status >= 400) {
        Outcome outcome = retryOrFail({Cause::httpStatus, std::to_string(status)}, status);
        if (outcome.kind == Outcome::Kind::retry) outcome.siteWait = siteWait(status);
        return outcome;
    }
    if (result != CURLE_OK) {
        std::optional<Failure> failure = result == CURLE_PARTIAL_FILE
                                             ? Failure{Cause::shortBody, {}}
                                             : transferFailure(result, status, attempt.handle->guard);
        return retryOrFail(failure.value_or(Failure{Cause::network, curl_easy_strerror(result)}), status);
    }
    // A redirect answer that was not to be followed.
    if (status < 200 || status >= 300) {
        return {Outcome::Kind::failed, transferFailure(result, status, attempt.handle->guard)
                                           .value_or(Failure{Cause::httpStatus, std::to_string(status)})};
    }
    // A body that stopped short of its announced size is not a file.
    if (total_ >= 0 && position_ != total_) return {Outcome::Kind::retry, Failure{Cause::shortBody, {}}};
    return checkedComplete();
}

Outcome Transfer::checkedComplete() {
    if (state_.expected == ExpectedBody::anything) return {Outcome::Kind::complete, {}};
    char head[pngHeadBytes];
    char tail[pngTailBytes];
    std::size_t headBytes = 0;
    std::size_t tailBytes = 0;
    const LockedFile& file = attempt_->file;
    std::optional<Failure> failure = file.readAt(head, sizeof head, 0, headBytes);
    if (!failure) {
        const std::int64_t tailAt = std::max<std::int64_t>(0, position_ - static_cast<std::int64_t>(sizeof tail));
        failure = file.readAt(tail, sizeof tail, tailAt, tailBytes);
    }
    if (failure) return {Outcome::Kind::failed, std::move(failure)};
    std::optional<std::string> defect = pngDefect({head, headBytes}, {tail, tailBytes}, position_);
    if (!defect) return {Outcome::Kind::complete, {}};
    restartFromZero();
    return {Outcome::Kind::retry, Failure{Cause::notAnImage, std::move(*defect)}};
}

// The wait a 503 or 429 answer asked for, at most the engine's bound.
std::optional<std::chrono::milliseconds> Transfer::siteWait(long status) const {
    if (status != 503 && status != 429) return std::nullopt;
    const std::optional<std::chrono::seconds> asked = parseRetryAfter(header("Retry-After"), std::time(nullptr));
    if (!asked) return std::nullopt;
    const auto bound = std::chrono::ceil<std::chrono::seconds>(options_.maxSiteWait);
    if (*asked >= bound) return options_.maxSiteWait;
    return std::chrono::duration_cast<std::chrono::milliseconds>(*asked);
}

void Transfer::complete() {
    book_.whileLive(run_, [&] {
        if (auto refused = renameNoReplace(state_.tmp, state_.target)) {
            book_.endLocked(run_, {EngineEventKind::failed, state_.id, position_, std::move(refused)});
        } else {
            forgetValidator();
            book_.endLocked(run_, {EngineEventKind::finished, state_.id, position_, std::nullopt});
        }
    });
}

void Transfer::fail(Failure failure) {
    // Bytes no retry could turn into the file: the next run would only fetch
    // them again in full.
    const bool unmendable = failure.cause == Cause::tooLarge || failure.cause == Cause::offSite;
    book_.whileLive(run_, [&] {
        if ((position_ == 0 || unmendable) && attempt_ && attempt_->file.isOpen()) {
            std::error_code ignored;
            std::filesystem::remove(state_.tmp, ignored);
            forgetValidator();
            position_ = 0;
            state_.bytesDone.store(0, std::memory_order_relaxed);
        }
        book_.endLocked(run_, {EngineEventKind::failed, state_.id, position_, std::move(failure)});
    });
}

// Under the book's lock.
void Transfer::forgetValidator() {
    if (state_.sideFile != SideFile::absent) removeValidatorFile(state_.validatorFile);
    state_.sideFile = SideFile::absent;
}

// A download removed meanwhile has lost its ".tmp" already: nothing to vouch for.
void Transfer::keepValidator() {
    if (!attempt_ || !attempt_->file.isOpen() || position_ <= 0 || validator_.empty()) return;
    book_.whileKept(run_, [&] {
        if (state_.sideFile == SideFile::current) return;
        state_.sideFile = writeValidatorFile(state_.validatorFile, validator_) ? SideFile::current : SideFile::absent;
    });
}

std::unique_ptr<CurlHandle> Transfer::detach() {
    if (!attempt_) return nullptr;
    keepValidator();
    std::unique_ptr<CurlHandle> handle = std::move(attempt_->handle);
    attempt_.reset();
    return handle;
}

}  // namespace pagiro
