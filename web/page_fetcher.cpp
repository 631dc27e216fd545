#include "web/page_fetcher.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "web/charset.h"
#include "web/curl_handles.h"
#include "web/curl_options.h"

namespace pagiro {
namespace {

struct Job {
    std::string url;
    PageFetcher::Done done;
    std::uint64_t generation = 0;
};

// What one transfer's body callback sees.
struct Reception {
    CURL* easy = nullptr;
    RedirectGuard* guard = nullptr;
    std::size_t cap = 0;
    // A vector, whose reserve takes exactly what it is asked for (a string's
    // may round up to twice its old room, past the cap).
    std::vector<char> body;
};

// Keeps the body in memory up to the cap and never past it: room grows by
// doubling but stops at the cap, and a body that would cross it stops the
// transfer. An error page's body is not kept at all.
std::size_t onBody(char* data, std::size_t, std::size_t count, void* pointer) {
    auto& r = *static_cast<Reception*>(pointer);
    try {
        long status = 0;
        curl_easy_getinfo(r.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) return count;
        if (count > r.cap - r.body.size()) {
            r.guard->noteOverCap();
            return 0;
        }
        const std::size_t needed = r.body.size() + count;
        if (needed > r.body.capacity()) {
            curl_off_t announced = -1;
            curl_easy_getinfo(r.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            std::size_t room = std::max(needed, 2 * r.body.capacity());
            // A step that would leave less than half the cap to grow into goes
            // to the cap at once: a last move from just under it would hold
            // twice the cap for a moment.
            if (room > r.cap / 2) room = r.cap;
            // An announced length (never over the cap: libcurl refused that
            // up front) is all the room the body needs.
            if (announced > 0 && static_cast<std::size_t>(announced) >= needed)
                room = std::min(r.cap, static_cast<std::size_t>(announced));
            r.body.reserve(room);
        }
        r.body.insert(r.body.end(), data, data + count);
        return count;
    } catch (...) {
        return 0;  // out of memory: the transfer stops as a failure
    }
}

// The value of the final answer's Content-Type line; empty when none.
std::string_view contentType(CURL* easy) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, "Content-Type", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr)
        return {};
    return header->value;
}

}  // namespace

struct PageFetcher::Worker {
    // What the worker thread and the fetcher share; the thread keeps it alive
    // on its own should the fetcher be destroyed from inside a callback.
    struct Shared {
        const RequestPolicy policy;
        const std::size_t cap;
        CurlGlobal global;
        CurlMulti multi{curl_multi_init()};
        CurlEasy easy{curl_easy_init()};
        RedirectGuard guard;

        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool stopping = false;
        // Raised by cancelAll and the destructor: a job of an older generation
        // is stopped, or its result dropped.
        std::atomic<std::uint64_t> generation{0};
        // Held while a result is handed to its callback, so cancelAll can wait
        // for a callback that has begun.
        std::mutex delivery;

        explicit Shared(RequestPolicy requests)
            : policy(std::move(requests)),
              cap(policy.maxPageBytes > 0 ? static_cast<std::size_t>(policy.maxPageBytes) : SIZE_MAX) {
            // An empty file name switches libcurl's cookie engine on without
            // reading a file; the one handle keeps the cookies for every job.
            if (easy) curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
        }

        bool cancelled(const Job& job) const { return job.generation != generation.load(); }

        // Raises the generation and drops the waiting jobs; their callbacks
        // are destroyed outside the lock.
        void cancel(bool stop) {
            std::deque<Job> dropped;
            {
                const std::lock_guard lock(mutex);
                generation.fetch_add(1);
                dropped.swap(jobs);
                stopping = stopping || stop;
            }
            wake.notify_all();
            if (multi) curl_multi_wakeup(multi.get());
        }

        void run() {
            while (true) {
                Job job;
                {
                    std::unique_lock lock(mutex);
                    wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                    if (stopping) return;
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
                FetchResult result = fetch(job);
                const std::lock_guard lock(delivery);
                if (!cancelled(job)) job.done(std::move(result));
            }
        }

        FetchResult fetch(const Job& job) {
            FetchResult result;
            result.url = job.url;
            const std::optional<Origin> asked = parseOrigin(job.url);
            if (!asked) {
                result.failure = Failure{Cause::badAddress, job.url};
                return result;
            }
            if (*asked != policy.origin) {
                result.failure = Failure{Cause::offSite, job.url};
                return result;
            }
            if (!multi || !easy) {
                result.failure = Failure{Cause::network, curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
                return result;
            }
            Reception reception{.easy = easy.get(), .guard = &guard, .cap = cap, .body = {}};
            const CURLcode code = transfer(job, reception);
            long status = 0;
            curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
            result.failure = transferFailure(code, status, guard);
            if (!result.failure) {
                const std::string_view body(reception.body.data(), reception.body.size());
                result.text = decodeToUtf8(body, declaredCharset(contentType(easy.get()), body));
            }
            return result;
        }

        // Runs one transfer on the multi handle, so that cancel's wake-up
        // ends the wait at once whatever the server does.
        CURLcode transfer(const Job& job, Reception& reception) {
            CURL* const e = easy.get();
            applyRequestPolicy(e, policy, Fetched::page, guard);
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
            // A browser-like request names the page itself as its referrer;
            // the path goes out as written, dot segments and all.
            curl_easy_setopt(e, CURLOPT_REFERER, job.url.c_str());
            curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, &reception);
            if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return CURLE_FAILED_INIT;

            CURLcode code = CURLE_OK;
            int running = 1;
            while (true) {
                if (cancelled(job)) {
                    code = CURLE_ABORTED_BY_CALLBACK;
                    break;
                }
                if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                    code = CURLE_FAILED_INIT;
                    break;
                }
                if (running == 0) {
                    int left = 0;
                    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left))
                        if (message->msg == CURLMSG_DONE && message->easy_handle == e) code = message->data.result;
                    break;
                }
                curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
            }
            curl_multi_remove_handle(multi.get(), e);
            return code;
        }
    };

    std::shared_ptr<Shared> shared;
    std::thread thread;

    explicit Worker(RequestPolicy policy) : shared(std::make_shared<Shared>(std::move(policy))) {
        thread = std::thread([shared = shared] { shared->run(); });
    }

    bool onWorkerThread() const { return std::this_thread::get_id() == thread.get_id(); }

    ~Worker() {
        shared->cancel(true);
        // Destroyed from inside a callback: the thread ends by itself once the
        // callback returns, and the shared part goes with it.
        if (onWorkerThread())
            thread.detach();
        else
            thread.join();
    }
};

PageFetcher::PageFetcher(RequestPolicy policy) : worker_(std::make_unique<Worker>(std::move(policy))) {}

PageFetcher::~PageFetcher() = default;

void PageFetcher::fetch(std::string url, Done done) {
    auto& shared = *worker_->shared;
    {
        const std::lock_guard lock(shared.mutex);
        shared.jobs.push_back(Job{std::move(url), std::move(done), shared.generation.load()});
    }
    shared.wake.notify_one();
}

void PageFetcher::cancelAll() {
    auto& shared = *worker_->shared;
    shared.cancel(false);
    // A callback already under way finishes before this returns; none begins
    // after. From inside a callback there is nothing to wait for.
    if (!worker_->onWorkerThread()) {
        const std::lock_guard wait(shared.delivery);
    }
}

}  // namespace pagiro
