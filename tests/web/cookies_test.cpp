/*
 * Table tests for mergeCookies, which returns the merged list, writes it back into its first
 * argument and leaves the second with its spaces removed, then checks cookieName, hasCookieName,
 * indexOfText and joinDistinct.
 */
#include "web/cookies.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

TEST(MergeCookies, NewCookiesWinAndDeletedOnesGo) {
    struct Case {
        // merged is both the expected return value and what cookies must hold afterwards; newAfter
        // is what newCookies must hold.
        Text cookies, newCookies, merged, newAfter;
    };
    const Case cases[] = {
        {"a=1; b=2", "b=3; c=deleted", "b=3; a=1", "b=3;c=deleted"},
        {"", "", "", ""},
        {"x=1", "x=2", "x=2", "x=2"},
        {"a=1; a=2", "", "a=1", ""},              // among old pieces the first wins
        {"a=1", "b=2; b=2", "b=2; a=1", "b=2;b=2"},  // repeated pieces kept once
        {"A=1", "a=2", "a=2; A=1", "a=2"},         // names compare with exact case
        {"a=deleted", "", "", ""},
    };
    for (auto c : cases) {
        Text cookies = c.cookies;
        Text newCookies = c.newCookies;
        EXPECT_EQ(mergeCookies(cookies, newCookies), c.merged) << c.cookies << " + " << c.newCookies;
        EXPECT_EQ(cookies, c.merged);
        EXPECT_EQ(newCookies, c.newAfter);
    }
}

TEST(CookieHelpers, NamesIndexesAndDistinctJoin) {
    EXPECT_EQ(cookieName(" sid = 9"), "sid");
    EXPECT_EQ(cookieName("flag"), "flag");
    const TextList list{"a=1", "b=2", "b=2"};
    // Names match only with exact case, so "B" is not found.
    EXPECT_TRUE(hasCookieName(list, "b"));
    EXPECT_FALSE(hasCookieName(list, "B"));
    EXPECT_EQ(indexOfText(list, "b=2"), 2);
    // -1 marks text that is not in the list.
    EXPECT_EQ(indexOfText(list, "c=3"), -1);
    EXPECT_EQ(joinDistinct("x; y; x", "; "), "x; y");
    // Only repeated pieces go; an empty piece is kept as it stands.
    EXPECT_EQ(joinDistinct("x; ; y", "; "), "x; ; y");
    EXPECT_EQ(joinDistinct("", "; "), "");
}

}  // namespace
}  // namespace pagiro
