#pragma once
// One compiled pattern on PCRE2's 8-bit library in UTF mode, with JIT and
// bounded match, depth and heap limits, so a hostile subject gives up instead
// of running for minutes.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pagiro {

struct RegexMatch {
    std::size_t offset = 0;                          // byte offset of the whole match
    std::string text;                                // the whole match
    std::vector<std::optional<std::string>> groups;  // group k at [k - 1]; nothing when it took no part
};

// One match as views into the subject, valid only during the call it is
// handed to: for callers that keep a few fields, without a copy of every match.
struct RegexMatchView {
    std::size_t offset = 0;
    std::string_view text;
    std::span<const std::optional<std::string_view>> groups;  // group k at [k - 1]
};

struct RegexOptions {
    bool caseless = true;
    bool multiline = true;  // ^ and $ at line ends; "." never matches a line feed
};

class Regex {
public:
    // An invalid pattern makes an object whose valid() is false.
    explicit Regex(std::string_view pattern, RegexOptions options = {});
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool valid() const;
    // Every match, left to right; nothing when the pattern is invalid or the
    // subject exhausted a limit. Safe to call from several threads at once.
    std::optional<std::vector<RegexMatch>> matchAll(std::string_view subject) const;
    // The first match only.
    std::optional<RegexMatch> matchFirst(std::string_view subject) const;
    // Hands every match to visit, left to right, copying no text; visit
    // returns false to stop there. False when the pattern is invalid or the
    // subject exhausted a limit: the matches handed out by then are not the
    // whole list. Safe to call from several threads at once.
    bool forEachMatch(std::string_view subject,
                      const std::function<bool(const RegexMatchView&)>& visit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pagiro
