#pragma once
// How many requests arrived for each request target, so a test can tell which
// tiles a client fetched and how often. Safe to use from many threads.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace pagiro::site {

class RequestCounter {
public:
    void add(std::string_view target);
    std::size_t count(std::string_view target) const;
    std::size_t total() const;
    std::map<std::string, std::size_t, std::less<>> snapshot() const;
    void reset();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t, std::less<>> counts_;
    std::size_t total_ = 0;
};

}  // namespace pagiro::site
