#pragma once
// Runs one regular expression over one system text and hands out matches and
// capture groups, numbered from 1. Matching is done by PCRE2 on the UTF-16 form
// of the texts; what comes back is system text again. Every failure (invalid
// pattern, a subject that exhausts the match limits, an index out of range)
// gives a neutral value: false, 0, empty text.

#include <memory>
#include <string>

#include "web/text.h"

namespace pagiro {

class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // True when the pattern compiled and the subject was searched to the end,
    // also when nothing matched. By default: case ignored, ^ and $ at line
    // ends, every match. "." never matches a line feed. With expandQuoteMark
    // every "#引号" in the pattern stands for one double quote.
    bool execute(const Text& pattern, const Text& subject, bool caseSensitive = false,
                 bool multiline = true, bool global = true, bool expandQuoteMark = false);
    // The pattern of the last execute, as set (after quote-mark expansion).
    Text getPattern() const;
    // The subject of the last execute with the matches replaced, every match
    // when that execute was global ($1, ${name}, $$; a group that took no part
    // gives empty text). Empty text when there is no valid pattern or the
    // replacement is faulty.
    Text replace(const Text& replacement);
    int matchCount() const;
    Text matchText(int matchIndex) const;
    // position: 0-based byte offset of the text in the subject; -1 when there is none.
    Text matchText(int matchIndex, int& position) const;
    Text subMatchText(int matchIndex, int subMatchIndex) const;
    Text subMatchText(int matchIndex, int subMatchIndex, int& position) const;
    int subMatchCount() const;

private:
    // Texts and positions are worked out when asked for, with converter state
    // of the matcher's own: even the const reads of one matcher belong to one
    // thread at a time.
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pagiro
