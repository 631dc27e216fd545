#pragma once
// One download as the libcurl thread drives it, attempt after attempt: where
// its ".tmp" stands, what the current response says, and how an attempt's
// end is judged. Only the libcurl thread touches a Transfer; what the other
// threads see goes through the DownloadState and the DownloadBook.

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "downloads/engine/download_book.h"
#include "base/locked_file.h"
#include "web/curl_handles.h"
#include "web/curl_options.h"

namespace pagiro {

// An easy handle and its redirect guard, reused together from transfer to
// transfer.
struct CurlHandle {
    CurlEasy easy{curl_easy_init()};
    RedirectGuard guard;
};

// What became of an attempt.
struct Outcome {
    // anew: the bytes done were void; the next attempt starts from 0 at once
    // and costs no retry.
    enum class Kind { complete, retry, anew, failed };
    Kind kind;
    std::optional<Failure> failure;  // retry and failed: why
    // retry: the wait the site asked for (Retry-After), within the bound.
    std::optional<std::chrono::milliseconds> siteWait{};
};

class Transfer {
public:
    Transfer(Run run, DownloadBook& book, const EngineOptions& options, const RequestPolicy& policy);
    // Keeps the validator beside the bytes it leaves, as detach() does.
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    const Run& run() const { return run_; }
    // The bytes in the ".tmp" as far as known.
    std::int64_t position() const { return position_ == notLookedAt ? 0 : position_; }

    // Opens the ".tmp" and readies easy for the next attempt, asking for the
    // bytes not done yet. Nothing when the request may go out; else what
    // became of the attempt at once (the file busy or unwritable, the bytes
    // all there, the download over).
    std::optional<Outcome> begin(std::unique_ptr<CurlHandle> handle);
    CURL* easy() const;
    // Judges the attempt libcurl has ended; the file is still open.
    Outcome judge(CURLcode result);
    // Gives the complete ".tmp" its final name (never replacing a file) and
    // reports the end: finished, or failed with renameRefused.
    void complete();
    // Reports the end as failed. A ".tmp" of its own that got no byte, or
    // whose bytes no retry can use (tooLarge, offSite), is removed with its
    // validator file while it is still locked: a tile that answered 404
    // leaves nothing behind. One it could not open is not its to touch.
    void fail(Failure failure);
    // Lets go of the attempt's file and hands its handle back. Bytes left in
    // the ".tmp" get their validator kept beside them first, so another run
    // may go on from them: written only then, not for every tile that
    // completes in one go.
    std::unique_ptr<CurlHandle> detach();

private:
    static constexpr std::int64_t notLookedAt = std::numeric_limits<std::int64_t>::max();

    enum class Body { pending, writing, discarding, refused };

    struct Attempt {
        std::unique_ptr<CurlHandle> handle;
        CurlList headers;
        LockedFile file;
        std::int64_t start = 0;
        Body body = Body::pending;
        std::int64_t discarded = 0;      // of an error answer's body
        std::optional<Failure> failure;  // why a callback refused the body
        std::string ifRange;             // the validator the request named; empty: none
        bool restart = false;            // the bytes done do not fit the answer: begin again at 0
    };

    static std::size_t onBody(char* data, std::size_t, std::size_t size, void* context) noexcept;
    std::size_t take(const char* data, std::size_t size);
    std::optional<Failure> openFile();
    void configure();
    void readResponse();
    void refuse(Failure failure);
    void restartFromZero();
    void keepValidator();
    // The validator file goes: the bytes it spoke for are void or done.
    void forgetValidator();
    // complete when the bytes are what the request expects; else they are
    // void and the next attempt begins at 0.
    Outcome checkedComplete();
    std::optional<std::chrono::milliseconds> siteWait(long status) const;
    std::string header(const char* name) const;

    const Run run_;
    DownloadState& state_;
    DownloadBook& book_;
    const EngineOptions& options_;
    const RequestPolicy& policy_;

    std::int64_t position_;          // bytes in the ".tmp"; before the first look, as many as the file has
    std::int64_t total_ = -1;        // -1: not announced
    std::int64_t announced_ = -1;    // the size sizeKnown gave
    std::string validator_;          // of the bytes in the ".tmp"
    std::unique_ptr<Attempt> attempt_;
};

}  // namespace pagiro
