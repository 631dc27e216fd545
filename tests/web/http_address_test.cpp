/*
 * Table tests for requestAddress, which turns a URL into the address a connection uses: lowercase
 * scheme and host, http when no scheme is given, a port only when it is not the scheme's default,
 * and a path of at least "/". They also cover repeatedAddress, which builds the address a request
 * is repeated at from a Location value and the current URL.
 */
#include "web/http_address.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

TEST(RequestAddress, SchemeHostPortAndPathAsTheConnectionSeesThem) {
    // Each pair is the input URL and the address expected from it.
    const std::pair<Text, Text> cases[] = {
        {"http://Host:8080/a/b?c=d", "http://host:8080/a/b?c=d"},
        {"host/x", "http://host/x"},
        {"HTTPS://host/x", "https://host/x"},
        {"http://host:80/x", "http://host/x"},
        {"https://host:443", "https://host/"},
        {"http://host:/x", "http://host/x"},  // port 0 is the scheme's own
        {"http://p/a", "http://p//p/a"},      // the path as urlPath finds it
    };
    for (const auto& [url, address] : cases) EXPECT_EQ(requestAddress(url), address) << url;
}

TEST(RepeatedAddress, FullUrlAsItStandsHostOnlyKeepsThePathRelativeIsResolved) {
    // The current URL has a non-default port, a directory and a query, so every row shows which of
    // these it keeps.
    const Text current = "http://old.host:81/dir/page?q=1";
    // A full URL with a path stands unchanged, letter case included. Scheme and host alone keep
    // the old path and query. Relative, rooted, parent, scheme-relative and query-only forms are
    // resolved against the current URL.
    const std::pair<Text, Text> cases[] = {
        {"http://new.host/other?x=1", "http://new.host/other?x=1"},
        {"HTTPS://New.Host/A", "HTTPS://New.Host/A"},
        {"http://new.host:82", "http://new.host:82/dir/page?q=1"},
        {"next?y=2", "http://old.host:81/dir/next?y=2"},
        {"/top", "http://old.host:81/top"},
        {"../up", "http://old.host:81/up"},
        {"//other.host/x", "http://other.host/x"},
        {"?z=3", "http://old.host:81/dir/page?z=3"},
        // The whole header block stands in when a 301 names no Location: no address.
        {"HTTP/1.1 301 Moved Permanently\r\nServer: s\r\n\r\n", ""},
    };
    for (const auto& [location, address] : cases) EXPECT_EQ(repeatedAddress(location, current), address) << location;
}

}  // namespace
}  // namespace pagiro
