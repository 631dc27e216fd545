/*
 * Keeps a count per request target and a running total under one mutex, so each call sees the map
 * and the total agree. The transparent comparator lets lookups take a string_view directly; only a
 * new target is copied into a string.
 */
#include "tools/sample-site/request_counter.h"

namespace pagiro::site {

void RequestCounter::add(std::string_view target) {
    const std::lock_guard lock(mutex_);
    const auto found = counts_.find(target);
    if (found == counts_.end()) {
        // A target seen for the first time starts at 1.
        counts_.emplace(std::string(target), 1);
    } else {
        ++found->second;
    }
    ++total_;
}

std::size_t RequestCounter::count(std::string_view target) const {
    const std::lock_guard lock(mutex_);
    const auto found = counts_.find(target);
    return found == counts_.end() ? 0 : found->second;
}

std::size_t RequestCounter::total() const {
    const std::lock_guard lock(mutex_);
    return total_;
}

std::map<std::string, std::size_t, std::less<>> RequestCounter::snapshot() const {
    const std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, which later adds do not change.
    return counts_;
}

void RequestCounter::reset() {
    const std::lock_guard lock(mutex_);
    counts_.clear();
    total_ = 0;
}

}  // namespace pagiro::site
