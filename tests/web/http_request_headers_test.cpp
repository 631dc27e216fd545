#include "web/http_request_headers.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

TEST(AgentFromHeaders, CallersLineOrDefault) {
    const std::pair<Text, Text> cases[] = {
        {"", Text(defaultUserAgent)},
        {"Accept: x", Text(defaultUserAgent)},
        {"user-agent: X", "X"},                   // found ignoring case, the only line
        {"User-Agent:  X  \r\nAccept: a", "X"},   // followed by a line end
        {"Accept: a\r\nuser-agent: X\r\n", "X"},
        // The last line has no line end after it: the value after the block's
        // first colon stands in.
        {"Accept: text/html\r\nUser-Agent: X", "text/html\r\nUser-Agent: X"},
    };
    for (const auto& [headers, agent] : cases) EXPECT_EQ(agentFromHeaders(headers), agent) << headers;
}

TEST(CompleteRequestHeaders, AddsWhatTheProbesMissThenTheCookieLine) {
    const Text defaults = "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
    struct Case {
        Text headers;
        std::optional<Text> cookies;
        Text expected;
    };
    const Case cases[] = {
        {"", std::nullopt, "Referer: http://h/p" + defaults},
        {"", "", "Referer: http://h/p" + defaults},  // supplied but empty: no Cookie line
        {"X: 1", "a=1", "X: 1\r\nReferer: http://h/p" + defaults + "\r\nCookie: a=1"},
        // A probe found anywhere counts, even inside another line.
        {"X-Referer: r\r\nMy-Accept: a", std::nullopt,
         "X-Referer: r\r\nMy-Accept: a\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
        // A completed block only gains another Cookie line.
        {"Referer: r" + defaults + "\r\nCookie: a=1", "a=2", "Referer: r" + defaults + "\r\nCookie: a=1\r\nCookie: a=2"},
    };
    for (const auto& c : cases) {
        Text headers = c.headers;
        completeRequestHeaders(headers, "http://h/p", c.cookies);
        EXPECT_EQ(headers, c.expected) << c.headers;
    }
}

}  // namespace
}  // namespace pagiro
