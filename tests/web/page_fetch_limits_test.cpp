// A page fetch ends whatever the server does: a total deadline, a low-speed
// limit, a body cap that memory never passes, and cancellation within a
// fraction of a second.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fetch_and_wait.h"
#include "support/raw_http_server.h"

namespace pagiro {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::fetchAndWait;
using test::policyOn;
using test::RawHttpServer;
using test::RawReply;

constexpr std::int64_t megabyte = 1024 * 1024;

// Headers that promise a body, then one byte every 200 ms.
RawReply dripping() {
    return RawReply{.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", .dripEvery = 200ms};
}

// Waits until the server has seen n requests; false after a few seconds.
bool waitForRequests(const RawHttpServer& server, std::size_t n) {
    const auto until = Clock::now() + 5s;
    while (server.requests().size() < n) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(PageFetchLimits, DeadlineAndLowSpeedEndADrippingAnswer) {
    struct Case {
        RequestPolicy limits;
        Cause cause;
        std::chrono::milliseconds about;
    };
    const Case cases[] = {
        {RequestPolicy{.pageDeadline = 1000ms}, Cause::timeout, 1000ms},
        {RequestPolicy{.lowSpeedBytes = 1024, .lowSpeedTime = 1s, .pageDeadline = 20s}, Cause::tooSlow, 1000ms},
    };
    for (const auto& c : cases) {
        RawHttpServer server({dripping()});
        PageFetcher fetcher(policyOn(server.origin(), c.limits));
        const auto start = Clock::now();
        const std::optional<FetchResult> result = fetchAndWait(fetcher, server.origin() + "/slow");
        const auto took = Clock::now() - start;
        ASSERT_TRUE(result);
        ASSERT_TRUE(result->failure);
        EXPECT_EQ(result->failure->cause, c.cause);
        EXPECT_GE(took, c.about - 100ms);
        EXPECT_LT(took, c.about + 2s);
    }
}

TEST(PageFetchLimits, CancelAllStopsTheRunningJobAndDropsTheWaitingOnes) {
    // The server answers its next connection only once the dripping one is
    // left by the client.
    RawHttpServer server({dripping(), {test::rawResponse("HTTP/1.1 200 OK", "", "next")}});
    PageFetcher fetcher(policyOn(server.origin()));
    std::atomic<int> calls{0};
    fetcher.fetch(server.origin() + "/running", [&](FetchResult) { ++calls; });
    fetcher.fetch(server.origin() + "/waiting", [&](FetchResult) { ++calls; });
    ASSERT_TRUE(waitForRequests(server, 1));

    const auto start = Clock::now();
    fetcher.cancelAll();
    EXPECT_LT(Clock::now() - start, 1s);
    // Still usable; the next job runs as soon as the dripping one is let go.
    const std::optional<FetchResult> next = fetchAndWait(fetcher, server.origin() + "/next", 3s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, "next");
    EXPECT_EQ(calls.load(), 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].starts_with("GET /next ")) << requests[1];
}

TEST(PageFetchLimits, DestroyingTheFetcherWhileAJobDripsReturnsAtOnce) {
    RawHttpServer slow({dripping()});
    std::atomic<int> calls{0};
    auto fetcher = std::make_unique<PageFetcher>(policyOn(slow.origin()));
    fetcher->fetch(slow.origin() + "/running", [&](FetchResult) { ++calls; });
    fetcher->fetch(slow.origin() + "/waiting", [&](FetchResult) { ++calls; });
    ASSERT_TRUE(waitForRequests(slow, 1));

    const auto start = Clock::now();
    fetcher.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(calls.load(), 0);
}

// A sanitizer's shadow memory grows with what the program touches, so the
// resident size then says nothing about the bytes the fetch kept.
// GCC says so with these macros, clang with __has_feature.
#if defined(__has_feature)
#define PAGIRO_CLANG_SANITIZER __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#else
#define PAGIRO_CLANG_SANITIZER 0
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || PAGIRO_CLANG_SANITIZER
constexpr bool residentSizeCountsBytes = false;
#else
constexpr bool residentSizeCountsBytes = true;
#endif

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(PageFetchLimits, BodyOverTheCapFailsAndMemoryStaysUnderIt) {
    // 20 MB against the 16 MB cap, with no length to refuse it up front.
    RawHttpServer server({RawReply{.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
                                   .fillerBytes = static_cast<std::size_t>(20 * megabyte)}});
    PageFetcher fetcher(policyOn(server.origin()));
    const long before = peakResidentKilobytes();
    const std::optional<FetchResult> result = fetchAndWait(fetcher, server.origin() + "/huge");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure, (Failure{Cause::tooLarge, ""}));
    EXPECT_EQ(result->text, "");
    if (residentSizeCountsBytes) {
        EXPECT_LT(peakResidentKilobytes() - before, (16 + 6) * 1024);
    }
}

TEST(PageFetchLimits, AnnouncedLengthOverTheCapFailsBeforeTheBody) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(20 * megabyte) + "\r\n\r\n";
    RawHttpServer server({RawReply{.bytes = head, .thenSilent = true}});
    PageFetcher fetcher(policyOn(server.origin()));
    const auto start = Clock::now();
    const std::optional<FetchResult> result = fetchAndWait(fetcher, server.origin() + "/huge");
    EXPECT_LT(Clock::now() - start, 2s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->failure, (Failure{Cause::tooLarge, ""}));
}

TEST(PageFetchLimits, BodyExactlyAtTheCapIsKept) {
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    for (const std::size_t size : {std::size_t{1000}, std::size_t{1001}}) {
        RawHttpServer server({RawReply{.bytes = head, .fillerBytes = size}});
        PageFetcher fetcher(policyOn(server.origin(), RequestPolicy{.maxPageBytes = 1000}));
        const std::optional<FetchResult> result = fetchAndWait(fetcher, server.origin() + "/");
        ASSERT_TRUE(result);
        if (size == 1000) {
            EXPECT_EQ(result->failure, std::nullopt);
            EXPECT_EQ(result->text, std::string(1000, 'x'));
        } else {
            EXPECT_EQ(result->failure, (Failure{Cause::tooLarge, ""}));
        }
    }
}

}  // namespace
}  // namespace pagiro
