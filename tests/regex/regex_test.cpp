#include "regex/regex.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pagiro {
namespace {

using Groups = std::vector<std::optional<std::string>>;

constexpr std::string_view editionPattern = "pub=(.+)&.+pubdate=(.+?\\d)&";

// The site's section script: one key per line with a 12-space indent.
constexpr std::array<std::string_view, 7> sectionKeys = {"grpi", "gcode", "gname", "gstart",
                                                         "gend", "gtarget", "gmain"};
using SectionValues = std::array<std::string, 7>;

std::string sectionPattern() {
    std::string pattern;
    for (std::size_t k = 0; k < sectionKeys.size(); ++k) {
        if (k > 0) pattern += "\n" + std::string(12, ' ');
        pattern += "\"" + std::string(sectionKeys[k]) + "\":\"(.+)\",";
    }
    return pattern;
}

SectionValues sectionValues(int i) {
    static const std::array<std::string, 5> names = {"要闻", "国际新闻", "体育·综合", "经济周刊", "副刊"};
    char code[16];
    std::snprintf(code, sizeof code, "A%04d", i);
    const std::string c(code);
    return {std::to_string(i), c, names[static_cast<std::size_t>(i) % names.size()] + std::to_string(i),
            c + "01", c + "08", "/cgi-bin/view.cgi?pub=tsn&sect=" + c + "&pubdate=20240315&target=main",
            i % 7 == 0 ? "1" : "0"};
}

std::string sectionObject(const SectionValues& values) {
    std::string object = "        {\n";
    for (std::size_t k = 0; k < sectionKeys.size(); ++k) {
        object += std::string(12, ' ') + "\"" + std::string(sectionKeys[k]) + "\":\"" + values[k] + "\",\n";
    }
    return object + "        },\n";
}

std::string sectionScript(int sections) {
    std::string script = "var sectInfo = {\n    \"pub\":\"tsn\",\n    \"sections\":[\n";
    for (int i = 1; i <= sections; ++i) script += sectionObject(sectionValues(i));
    return script + "    ]\n};\n";
}

Groups groupsOf(const SectionValues& values) {
    return Groups(values.begin(), values.end());
}

std::vector<std::string> texts(const std::vector<RegexMatch>& matches) {
    std::vector<std::string> all;
    for (const RegexMatch& match : matches) all.push_back(match.text);
    return all;
}

std::vector<std::string> allTexts(std::string_view pattern, std::string_view subject, RegexOptions options = {}) {
    const auto matches = Regex(pattern, options).matchAll(subject);
    EXPECT_TRUE(matches.has_value()) << pattern;
    return matches ? texts(*matches) : std::vector<std::string>{};
}

// ---------------------------------------------------------------------------
// Matches and groups

TEST(Regex, GroupsNumberedInPatternOrderAndUnsetWhenTheyTookNoPart) {
    const Regex regex("a(x)?(b)(y)?");
    ASSERT_TRUE(regex.valid());
    const auto matches = regex.matchAll("zab");
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), 1u);
    const RegexMatch& match = matches->front();
    EXPECT_EQ(match.offset, 1u);
    EXPECT_EQ(match.text, "ab");
    // A trailing group that took no part is still a group of the pattern.
    EXPECT_EQ(match.groups, (Groups{std::nullopt, "b", std::nullopt}));

    // A group that matched empty text took part.
    const auto empty = Regex("a(x*)b").matchFirst("ab");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->groups, (Groups{""}));
}

TEST(Regex, ForEachMatchHandsOutViewsIntoTheSubjectAndStopsWhenAsked) {
    const std::string subject = "a1 b c3";
    const Regex regex("(\\w)(\\d)?");
    std::vector<std::string> seen;
    EXPECT_TRUE(regex.forEachMatch(subject, [&](const RegexMatchView& match) {
        EXPECT_EQ(match.text.data(), subject.data() + match.offset);  // a view, not a copy
        EXPECT_EQ(match.groups.size(), 2u);
        seen.push_back(std::string(*match.groups[0]) + (match.groups[1] ? std::string(*match.groups[1]) : "-"));
        return seen.size() < 2;
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b-"}));

    EXPECT_FALSE(Regex("(").forEachMatch(subject, [](const RegexMatchView&) { return true; }));
}

TEST(Regex, NoMatchIsAnEmptyListNotAFailure) {
    const Regex regex("pub=(.+)&");
    const auto matches = regex.matchAll("<html>no edition here</html>");
    ASSERT_TRUE(matches.has_value());
    EXPECT_TRUE(matches->empty());
    EXPECT_FALSE(regex.matchFirst("<html>no edition here</html>").has_value());
    EXPECT_EQ(regex.matchAll("")->size(), 0u);
}

TEST(Regex, InvalidPatternGivesNothing) {
    for (const std::string_view pattern : {"(abc", "abc)", "[a-", "*a", "a{2,1}", "\\", "(?<n>a)(?<n>b)",
                                           "\xFF(a)", "\xE7\xBB"}) {
        SCOPED_TRACE(pattern);
        const Regex regex(pattern);
        EXPECT_FALSE(regex.valid());
        EXPECT_FALSE(regex.matchAll("abc (abc) abc").has_value());
        EXPECT_FALSE(regex.matchFirst("abc (abc) abc").has_value());
    }
}

TEST(Regex, MovedFromIsInvalidNotBroken) {
    Regex first("(b)");
    Regex second = std::move(first);
    EXPECT_TRUE(second.valid());
    EXPECT_EQ(second.matchFirst("abc")->groups, (Groups{"b"}));
    EXPECT_FALSE(first.valid());  // NOLINT(bugprone-use-after-move): what a moved-from one does
    EXPECT_FALSE(first.matchAll("abc").has_value());
}

// ---------------------------------------------------------------------------
// Options

TEST(Regex, DotStopsAtLineFeedOnly) {
    EXPECT_EQ(allTexts("(.+)", "ab\ncd\r\nef"), (std::vector<std::string>{"ab", "cd\r", "ef"}));
    EXPECT_TRUE(allTexts("a.b", "a\nb").empty());
    // Not even with multiline off: "." never crosses a line feed.
    EXPECT_TRUE(allTexts("a.b", "a\nb", {.caseless = true, .multiline = false}).empty());
}

TEST(Regex, LetterCaseIgnoredUnlessAskedFor) {
    const struct {
        std::string_view pattern;
        std::string_view subject;
        bool caseless;
        std::size_t matches;
    } cases[] = {
        {"PUB=tsn", "pub=TSN", true, 1},
        {"PUB=tsn", "pub=TSN", false, 0},
        {"pub=tsn", "pub=tsn", false, 1},
        {"[a-c]+", "ABC", true, 1},
        {"[a-c]+", "ABC", false, 0},
        {"要闻a", "要闻A", true, 1},
        {"要闻a", "要闻A", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.subject));
        EXPECT_EQ(allTexts(c.pattern, c.subject, {.caseless = c.caseless}).size(), c.matches);
    }
}

TEST(Regex, AnchorsAtLineEndsOnlyInMultiline) {
    const std::string_view subject = "a1\nb2\nc3";
    EXPECT_EQ(allTexts("^\\w\\d$", subject), (std::vector<std::string>{"a1", "b2", "c3"}));
    const RegexOptions whole{.caseless = true, .multiline = false};
    EXPECT_TRUE(allTexts("^\\w\\d$", subject, whole).empty());
    EXPECT_EQ(allTexts("^\\w\\d", subject, whole), (std::vector<std::string>{"a1"}));
}

TEST(Regex, EmptyMatchesNeitherLoopNorSkip) {
    const struct {
        std::string_view pattern;
        std::string_view subject;
        std::vector<std::string> texts;
        std::vector<std::size_t> offsets;
    } cases[] = {
        {"x*", "axxb", {"", "xx", "", ""}, {0, 1, 3, 4}},
        {"", "ab", {"", "", ""}, {0, 1, 2}},
        {"", "", {""}, {0}},
        // After an empty match one step is one character: three bytes for a CJK one.
        {"", "中a", {"", "", ""}, {0, 3, 4}},
        {"$", "a\nb", {"", ""}, {1, 3}},
        {"\\b", "ab cd", {"", "", "", ""}, {0, 2, 3, 5}},
        // A non-empty match may start where an empty one was found.
        {"a??", "aa", {"", "a", "", "a", ""}, {0, 0, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("/" + std::string(c.pattern) + "/ over '" + std::string(c.subject) + "'");
        const auto matches = Regex(c.pattern).matchAll(c.subject);
        ASSERT_TRUE(matches.has_value());
        EXPECT_EQ(texts(*matches), c.texts);
        std::vector<std::size_t> offsets;
        for (const RegexMatch& match : *matches) offsets.push_back(match.offset);
        EXPECT_EQ(offsets, c.offsets);
    }
}

// ---------------------------------------------------------------------------
// UTF-8 subjects

TEST(Regex, CjkTextInGroupsWithByteOffsets) {
    const auto matches = Regex("(新闻)").matchAll("新闻要闻a新闻");
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), 2u);
    EXPECT_EQ((*matches)[1].offset, 13u);
    EXPECT_EQ((*matches)[1].groups, (Groups{"新闻"}));

    const auto name = Regex("\"gname\":\"(.+)\",").matchFirst("{\"gname\":\"体育·综合\",}");
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->groups, (Groups{"体育·综合"}));
}

TEST(Regex, MalformedBytesInTheSubjectMatchNothingAndBreakNothing) {
    // Stray bytes around the text are passed over.
    const auto edition = Regex(editionPattern).matchFirst("\xFF<a href=\"?pub=tsn&sect=A&pubdate=20240315&\">\x80");
    ASSERT_TRUE(edition.has_value());
    EXPECT_EQ(edition->groups, (Groups{"tsn", "20240315"}));

    // An ill-formed sequence is a barrier no match crosses, even ".".
    const auto across = Regex("a.b").matchAll("a\xFF" "b a\xE4\xB8" "b axb");
    ASSERT_TRUE(across.has_value());
    EXPECT_EQ(texts(*across), (std::vector<std::string>{"axb"}));

    // Every group is whole, valid text: a character cut short at the end is not taken.
    const auto cut = Regex("(.+)").matchAll("新闻\xE9\x97");
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(texts(*cut), (std::vector<std::string>{"新闻"}));

    const auto empties = Regex("").matchAll("\x80\x80");
    ASSERT_TRUE(empties.has_value());
    EXPECT_FALSE(empties->empty());
}

// ---------------------------------------------------------------------------
// The catalogue's patterns

TEST(RegexEdition, ViewerPageGivesCodeAndDate) {
    const std::string page =
        "<html>\n<head><meta charset=\"gb2312\"><title>电子版</title></head>\n<body>\n"
        "<a href=\"/cgi-bin/viewnews/viewnews.cgi?pub=tsn&sect=A&pubdate=20240315&page1=A0101\">第A01版：要闻</a>\n"
        "<a href=\"/cgi-bin/viewnews/viewnews.cgi?pub=tsn&sect=B&pubdate=20240315&page1=B0101\">第B01版：体育</a>\n"
        "</body>\n</html>\n";
    const Regex regex(editionPattern);
    const auto first = regex.matchFirst(page);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->groups, (Groups{"tsn", "20240315"}));
    EXPECT_FALSE(regex.matchFirst("<html>只有 pub=tsn&sect=A</html>").has_value());
}

TEST(RegexSection, OneMatchPerSectionWithSevenValues) {
    const std::string pattern = sectionPattern();
    ASSERT_EQ(pattern.size(), 184u);

    constexpr int sections = 11;
    std::string script = sectionScript(sections);
    // Objects written any other way are not sections.
    script += "        {\n        \"grpi\":\"99\",\n        \"gcode\":\"Z\",\n        },\n";
    script += "        {\"grpi\":\"98\", \"gcode\":\"Y\", \"gname\":\"x\"},\n";
    // A value holding a quote and a comma is taken whole, up to the last pair on its line.
    SectionValues odd = sectionValues(12);
    odd[2] = "引\",号";
    odd[6] = "1\",\"note\":\"x";
    script += sectionObject(odd);

    const auto matches = Regex(pattern).matchAll(script);
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), static_cast<std::size_t>(sections + 1));
    for (int i = 1; i <= sections; ++i) {
        EXPECT_EQ((*matches)[static_cast<std::size_t>(i - 1)].groups, groupsOf(sectionValues(i))) << i;
    }
    EXPECT_EQ(matches->back().groups, groupsOf(odd));
}

TEST(RegexSection, FiveMegabyteScriptOfTwentyThousandSections) {
    constexpr int sections = 20'000;
    const std::string script = sectionScript(sections);
    ASSERT_GE(script.size(), 5'000'000u);

    const auto started = std::chrono::steady_clock::now();
    const auto matches = Regex(sectionPattern()).matchAll(script);
    // A fraction of a second normally; a loop that rescans the subject for
    // every match (a UTF check per call, say) takes minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), static_cast<std::size_t>(sections));
    for (const int i : {1, 2, 9'999, 20'000}) {
        EXPECT_EQ((*matches)[static_cast<std::size_t>(i - 1)].groups, groupsOf(sectionValues(i))) << i;
    }
    EXPECT_EQ(matches->back().offset, script.rfind("\"grpi\":\""));
}

// ---------------------------------------------------------------------------
// Limits and threads

TEST(RegexLimit, HostileSubjectsGiveUpInsteadOfHanging) {
    // A good line, then one long line of "pub=&" and no "pubdate=": tried
    // without bounds, the first start position on it alone backtracks through
    // the rest of the line for every "&" in it, for minutes. The match found
    // before must not pass for the whole list.
    std::string backtracking = "pub=tsn&sect=A&pubdate=20240315&\n<a href=\"view.cgi?";
    for (int i = 0; i < 100'000; ++i) backtracking += "pub=&";
    backtracking += "\">";
    // Every repetition of the group leaves a place to come back to: 1M of them
    // need far more stack or heap than a match may take.
    const std::string nesting = std::string(1'000'000, 'a') + "x";

    const struct {
        std::string_view pattern;
        const std::string& subject;
        std::string_view good;
    } cases[] = {{editionPattern, backtracking, "pub=tsn&sect=A&pubdate=20240315&"}, {"^(a|b)*$", nesting, "abba"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Regex regex(c.pattern);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(regex.matchAll(c.subject).has_value());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        // Still good for the next subject.
        EXPECT_EQ(regex.matchAll(c.good)->size(), 1u);
    }
}

TEST(RegexThreads, OneRegexMatchedFromSeveralThreadsAtOnce) {
    // Deep backtracking keeps each thread's JIT stack busy: a stack or match
    // data shared between threads gives wrong groups or a crash.
    const Regex regex("^((?:(a)|(b))+)(c|d)$");
    std::vector<std::string> subjects;
    for (int t = 0; t < 4; ++t) {
        std::string subject;
        for (int line = 0; line < 200; ++line) {
            subject += std::string(static_cast<std::size_t>(500 + t * 50 + line), t % 2 ? 'a' : 'b');
            subject += t % 2 ? "c\n" : "d\n";
        }
        subjects.push_back(subject);
    }
    std::vector<std::optional<std::vector<RegexMatch>>> results(subjects.size());
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < subjects.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 5; ++round) results[t] = regex.matchAll(subjects[t]);
            });
        }
    }
    for (std::size_t t = 0; t < subjects.size(); ++t) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(results[t].has_value());
        ASSERT_EQ(results[t]->size(), 200u);
        for (std::size_t line = 0; line < 200; ++line) {
            const RegexMatch& match = (*results[t])[line];
            ASSERT_EQ(match.groups.size(), 4u);
            EXPECT_EQ(match.groups[0]->size(), 500 + t * 50 + line);
            EXPECT_EQ(*match.groups[3], t % 2 ? "c" : "d");
        }
    }
}

}  // namespace
}  // namespace pagiro
