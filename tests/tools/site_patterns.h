#pragma once
// The patterns the program reads the site's texts with, matched the way the
// program matches them (PCRE2 on UTF-8, caseless, multiline, "." stopping at a
// line feed), so a change to the site's documents that would blind the program
// fails here.

#include <string>
#include <string_view>
#include <vector>

namespace pagiro::test {

// In the viewer page: the publication code and the date.
inline constexpr std::string_view editionPattern = R"re(pub=(.+)&.+pubdate=(.+?\d)&)re";
// In a page document: the tile prefix.
inline constexpr std::string_view tilePrefixPattern = R"re(nextPagePreloadImageURL = "(.+)")re";
// In the section script: one match per section, its seven values as the groups.
std::string sectionPattern();

// Every match, left to right, each as its groups 1..n (a group that took no
// part is empty). Nothing for a subject without a match.
std::vector<std::vector<std::string>> allMatches(std::string_view pattern, std::string_view subject);

// Group 1 of the first match, or empty.
std::string firstGroup(std::string_view pattern, std::string_view subject);

}  // namespace pagiro::test
