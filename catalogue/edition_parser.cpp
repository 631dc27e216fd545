#include "catalogue/edition_parser.h"

#include "regex/regex.h"

namespace pagiro {
namespace {

// Group 1 is the publication code, group 2 the date. Both are greedy as the
// site's pages have always been read: group 1 runs to the last "&" that still
// leaves a "pubdate=" behind it.
constexpr std::string_view editionPattern = "pub=(.+)&.+pubdate=(.+?\\d)&";
static_assert(editionPattern.size() == 27);

const Regex& editionRegex() {
    static const Regex regex(editionPattern);
    return regex;
}

}  // namespace

std::optional<Edition> parseEdition(std::string_view viewerPage) {
    const std::optional<RegexMatch> match = editionRegex().matchFirst(viewerPage);
    if (!match || match->groups.size() < 2) return std::nullopt;
    const std::optional<std::string>& publication = match->groups[0];
    const std::optional<std::string>& date = match->groups[1];
    if (!publication || !date || publication->empty() || date->empty()) return std::nullopt;
    return Edition{*publication, *date};
}

std::string sectionScriptAddress(const Origin& site, const Edition& edition) {
    return site.text() + "/js/sect/" + edition.publication + "sect_" + edition.date + ".js";
}

}  // namespace pagiro
