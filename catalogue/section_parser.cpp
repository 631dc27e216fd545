#include "catalogue/section_parser.h"

#include <optional>
#include <string>

#include "regex/regex.h"

namespace pagiro {
namespace {

constexpr std::size_t sectionKeys = 7;

const Regex& sectionRegex() {
    static const Regex regex(sectionPattern);
    return regex;
}

std::string group(const RegexMatchView& match, std::size_t index) {
    if (index >= match.groups.size() || !match.groups[index]) return {};
    return std::string(*match.groups[index]);
}

}  // namespace

// Each section is built straight from views into the script: no list of every
// match's copies is kept, which for a large script cost more than the search.
std::vector<Section> parseSections(std::string_view script) {
    std::vector<Section> sections;
    const bool searched = sectionRegex().forEachMatch(script, [&](const RegexMatchView& match) {
        if (match.groups.size() < sectionKeys) return true;
        sections.push_back(Section{.grpi = group(match, 0),
                                   .code = group(match, 1),
                                   .name = group(match, 2),
                                   .start = group(match, 3),
                                   .end = group(match, 4),
                                   .target = group(match, 5),
                                   .main = group(match, 6)});
        return true;
    });
    // A script that exhausted the search limits gives no sections rather than
    // the ones found before the search gave up.
    if (!searched) sections.clear();
    return sections;
}

}  // namespace pagiro
