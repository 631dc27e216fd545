/*
 * Checks how urlHost, urlPort and urlPath take a URL apart, with or without a scheme, as table
 * cases that name the URL when they fail.
 */
#include "web/url.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

// domainOnly drops the host's first label, turning "x.y.z" into "y.z", but keeps a host of one
// label. keepPort adds the explicit port after a colon.
TEST(UrlHost, LowerCasedWithOptionalPortAndDomain) {
    struct Case {
        Text url;
        bool domainOnly, keepPort;
        Text expected;
    };
    const Case cases[] = {
        {"HTTP://X.Y.Z:8080/a", false, false, "x.y.z"},
        {"HTTP://X.Y.Z:8080/a", false, true, "x.y.z:8080"},
        {"HTTP://X.Y.Z:8080/a", true, false, "y.z"},
        {"host/x", false, false, "host"},
        {"https://host", false, false, "host"},
        {"http://single", true, false, "single"},
        {"http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn", false, true, "127.0.0.1:8377"},
    };
    for (const auto& c : cases) EXPECT_EQ(urlHost(c.url, c.domainOnly, c.keepPort), c.expected) << c.url;
}

// Without a port, https gives 443 and anything else 80. A colon with no digits after it gives 0.
TEST(UrlPort, ExplicitOrByScheme) {
    const std::pair<Text, int> cases[] = {
        {"http://host:8080/x", 8080}, {"HTTPS://host/x", 443}, {"host/x", 80},
        {"http://host:/x", 0},        {"https://h:444", 444},
    };
    for (const auto& [url, port] : cases) EXPECT_EQ(urlPort(url), port) << url;
}

// A URL with no path gives "/", and the query stays with the path.
TEST(UrlPath, FromTheFirstSlashAfterTheHost) {
    const std::pair<Text, Text> cases[] = {
        {"http://host", "/"},
        {"http://host:81/a/b?c=d", "/a/b?c=d"},
        {"http://p/a", "//p/a"},  // the one-letter host is first found inside "http"
        {"host/x", "/x"},
        {"HTTP://Host/Path", "/Path"},
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(urlPath(url), path) << url;
}

}  // namespace
}  // namespace pagiro
