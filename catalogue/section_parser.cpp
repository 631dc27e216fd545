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

std::string group(const RegexMatch& match, std::size_t index) {
    if (index >= match.groups.size() || !match.groups[index]) return {};
    return *match.groups[index];
}

}  // namespace

std::vector<Section> parseSections(std::string_view script) {
    std::vector<Section> sections;
    const auto matches = sectionRegex().matchAll(script);
    if (!matches) return sections;
    sections.reserve(matches->size());
    for (const RegexMatch& match : *matches) {
        if (match.groups.size() < sectionKeys) continue;
        sections.push_back(Section{.grpi = group(match, 0),
                                   .code = group(match, 1),
                                   .name = group(match, 2),
                                   .start = group(match, 3),
                                   .end = group(match, 4),
                                   .target = group(match, 5),
                                   .main = group(match, 6)});
    }
    return sections;
}

}  // namespace pagiro
