// The site's origin is compared after parsing: look-alike addresses that hold
// the origin's text somewhere are not on it.

#include "web/origin.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

TEST(Origin, ParsesSchemeHostAndPort) {
    struct Case {
        std::string_view address;
        std::optional<Origin> origin;
        std::string_view text;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn", Origin{"http", "127.0.0.1", 8377}, "http://127.0.0.1:8377"},
        {"HTTP://Paper.Example.COM/x", Origin{"http", "paper.example.com", 80}, "http://paper.example.com"},
        {"https://paper.example.com:443", Origin{"https", "paper.example.com", 443}, "https://paper.example.com"},
        {"https://paper.example.com:8443/", Origin{"https", "paper.example.com", 8443}, "https://paper.example.com:8443"},
        {"http://user:pw@127.0.0.1:8377/", Origin{"http", "127.0.0.1", 8377}, "http://127.0.0.1:8377"},
        // Not an absolute http or https address.
        {"127.0.0.1:8377/x", std::nullopt, ""},
        {"/cgi-bin/view.cgi", std::nullopt, ""},
        {"ftp://127.0.0.1/", std::nullopt, ""},
        {"file:///etc/passwd", std::nullopt, ""},
        {"http://127.0.0.1:8377.evil/", std::nullopt, ""},
        {"http://127.0.0.1:99999/", std::nullopt, ""},
        {"", std::nullopt, ""},
        // A host that still holds an escape once libcurl decoded it ("a%41b")
        // would name another host ("aab") written out again.
        {"http://a%2541b:8377/", std::nullopt, ""},
        {"http:/1278%%%%%%%%%%%%%%%%378", std::nullopt, ""},
        {"http://a%25b/", Origin{"http", "a%b", 80}, "http://a%b"},
    };
    for (const auto& c : cases) {
        const std::optional<Origin> parsed = parseOrigin(c.address);
        EXPECT_EQ(parsed, c.origin) << c.address;
        if (parsed) {
            EXPECT_EQ(parsed->text(), c.text) << c.address;
        }
    }
}

TEST(Origin, LookAlikeAddressesAreOffTheOrigin) {
    const Origin site{"http", "127.0.0.1", 8377};
    struct Case {
        std::string_view address;
        bool on;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8377/cgi-bin/view.cgi?pub=tsn", true},
        {"http://127.0.0.1:8377", true},
        {"HTTP://127.0.0.1:8377/js/sect/x.js", true},
        // The origin's text inside another address.
        {"http://127.0.0.1:18402/view?back=http://127.0.0.1:8377/", false},
        {"http://evil.example/?next=http://127.0.0.1:8377/", false},
        {"http://evil.example/http://127.0.0.1:8377/", false},
        {"http://127.0.0.1:8377.evil/cgi-bin/view.cgi", false},
        {"http://127.0.0.1:8377@evil.example/", false},
        {"http://127.0.0.1:8377%40evil.example/", false},
        // Another port, scheme or host spelling.
        {"http://127.0.0.1:8378/", false},
        {"http://127.0.0.1/", false},
        {"https://127.0.0.1:8377/", false},
        {"http://localhost:8377/", false},
        {"http://127.0.0.2:8377/", false},
        // A zero byte would cut the address where libcurl reads it.
        {std::string_view("http://127.0.0.1:8377\0@evil.example/", 36), false},
        {"//127.0.0.1:8377/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOnOrigin(site, c.address), c.on) << c.address;
}

TEST(Origin, DefaultPortMatchesWrittenOrNot) {
    const Origin site = parseOrigin("https://paper.example.com").value();
    EXPECT_TRUE(isOnOrigin(site, "https://paper.example.com:443/a"));
    EXPECT_TRUE(isOnOrigin(site, "https://PAPER.example.com/a"));
    EXPECT_FALSE(isOnOrigin(site, "http://paper.example.com/a"));
}

}  // namespace
}  // namespace pagiro
