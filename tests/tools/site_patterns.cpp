/*
 * Builds the text of the section pattern and runs PCRE2 patterns over a subject, collecting the
 * capture groups of every match; firstGroup reduces that list to one string. allMatches compiles
 * the pattern once with the UTF, caseless and multiline options. It reuses one match-data block
 * sized from the pattern and walks the subject by starting each search where the previous match
 * ended. The compiled code and the match data are held by the two deleters below, so both are
 * freed on every return path.
 */
#include "tools/site_patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>

namespace pagiro::test {
namespace {

// Lets unique_ptr release a compiled pattern through pcre2_code_free, and the next deleter does
// the same for a match-data block.
struct CodeRelease {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataRelease {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

std::string sectionPattern() {
    // The keys in the order the script lists them; each contributes one capture group, so a match
    // carries seven groups.
    constexpr std::array<std::string_view, 7> keys = {"grpi", "gcode", "gname", "gstart", "gend", "gtarget", "gmain"};
    std::string pattern;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Between pieces come a line feed and twelve spaces, so the pattern only matches seven
        // lines indented that way; "." never crosses the line feed, so each group stays on its own
        // line.
        if (k > 0) pattern += "\n" + std::string(12, ' ');
        // For k = 0 this appends "grpi":"(.+)", with the quotes and the trailing comma.
        pattern += "\"" + std::string(keys[k]) + "\":\"(.+)\",";
    }
    return pattern;
}

std::vector<std::vector<std::string>> allMatches(std::string_view pattern, std::string_view subject) {
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    const std::unique_ptr<pcre2_code, CodeRelease> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &errorOffset, nullptr));
    // A pattern that fails to compile gives no matches, just like a subject without a match; the
    // error code and offset are dropped.
    if (!code) return {};
    const std::unique_ptr<pcre2_match_data, MatchDataRelease> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    std::vector<std::vector<std::string>> matches;
    PCRE2_SIZE start = 0;
    while (start <= subject.size()) {
        const int found = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                                      0, data.get(), nullptr);
        // No match and every error code end the walk alike, keeping the matches already found.
        if (found <= 0) break;
        const PCRE2_SIZE* const offsets = pcre2_get_ovector_pointer(data.get());
        std::vector<std::string> groups;
        // found is one more than the highest group that was set, so trailing groups that took no
        // part are left out and the inner list is shorter.
        for (int g = 1; g < found; ++g) {
            const PCRE2_SIZE from = offsets[2 * g];
            const PCRE2_SIZE to = offsets[2 * g + 1];
            groups.emplace_back(from == PCRE2_UNSET ? std::string() : std::string(subject.substr(from, to - from)));
        }
        matches.push_back(std::move(groups));
        // The next search starts at the end of this match; an empty match, e.g. at 4, moves on to
        // 5, so the same empty match is not found again forever.
        start = offsets[1] > offsets[0] ? offsets[1] : offsets[1] + 1;
    }
    return matches;
}

std::string firstGroup(std::string_view pattern, std::string_view subject) {
    const auto matches = allMatches(pattern, subject);
    // Empty when nothing matched or when the first match set no group.
    return matches.empty() || matches.front().empty() ? std::string() : matches.front().front();
}

}  // namespace pagiro::test
