/*
 * Tells whether a name equals one of the patterns, or matches one of them as an fnmatch shell
 * wildcard with default flags.
 */
#include "tools/sample-site/name_patterns.h"

#include <fnmatch.h>

namespace pagiro::site {

bool matchesAny(const std::set<std::string>& patterns, std::string_view name) {
    if (patterns.empty()) return false;
    const std::string subject(name);
    if (patterns.contains(subject)) return true;
    for (const std::string& pattern : patterns) {
        if (fnmatch(pattern.c_str(), subject.c_str(), 0) == 0) return true;
    }
    return false;
}

}  // namespace pagiro::site
