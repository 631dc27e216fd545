#include "regex/regex_matcher.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "regex/pcre2_handles.h"
#include "web/fields.h"
#include "web/gbk_converter.h"

namespace pagiro {
namespace {

// Guards against subjects that would run for ages or eat the machine. PCRE2
// restarts the match counter at every start position, so matchLimit bounds the
// backtracking tried from one position: a failed search for the edition pattern
// over a single hostile line gives up after it instead of running for hours.
// The legitimate patterns need a few thousand steps per position at most (one
// line of a section, one line of a page), far below it.
constexpr std::uint32_t matchLimit = 10'000'000;
// Nested backtracking in the interpreter; our patterns nest a handful deep.
constexpr std::uint32_t depthLimit = 100'000;
// Interpreter backtracking frames, in KiB: 64 MiB.
constexpr std::uint32_t heapLimitKib = 64 * 1024;
// JIT code runs on its own stack; PCRE2 calls 1 MiB more than enough for any pattern.
constexpr PCRE2_SIZE jitStackStartBytes = 32 * 1024;
constexpr PCRE2_SIZE jitStackMaxBytes = 1024 * 1024;

// Offsets are kept as 32-bit values; a group that took no part is stored as this.
constexpr std::int32_t unsetOffset = -1;

using pcre2::CodePtr;
using pcre2::CompileContextPtr;
using pcre2::JitStackPtr;
using pcre2::MatchContextPtr;
using pcre2::MatchDataPtr;

// char16_t and PCRE2's 16-bit code unit have the same size and representation;
// ICU hands out the one, PCRE2 takes the other.
static_assert(sizeof(char16_t) == sizeof(PCRE2_UCHAR));

PCRE2_SPTR units(std::u16string_view text) {
    return reinterpret_cast<PCRE2_SPTR>(text.data());
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

struct RegexMatcher::Impl {
    GbkConverter converter;
    CompileContextPtr compileContext;
    MatchContextPtr matchContext;
    JitStackPtr jitStack;

    CodePtr code;
    Text pattern;
    Text subject;
    std::u16string subjectUtf16;
    bool global = true;

    // Per match, (captureCount + 1) start/end pairs in UTF-16 units: group 0 is
    // the whole match. One flat vector keeps 20,000 sections in a few allocations.
    std::vector<std::int32_t> offsets;
    std::uint32_t captureCount = 0;
    int matchCount = 0;

    // Byte offset in `subject` of the character behind each UTF-16 unit, plus
    // subject.size() at the end. Built on the first position asked for.
    std::vector<std::int32_t> byteOffsets;

    void clearResult() {
        code.reset();
        subjectUtf16.clear();
        subjectUtf16.shrink_to_fit();
        offsets.clear();
        offsets.shrink_to_fit();
        captureCount = 0;
        matchCount = 0;
        byteOffsets.clear();
        byteOffsets.shrink_to_fit();
    }

    bool ensureContexts() {
        if (!compileContext) {
            compileContext.reset(pcre2_compile_context_create(nullptr));
            if (!compileContext) return false;
            // LF alone ends a line, so "." stops at a line feed and nowhere else.
            pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_LF);
        }
        if (!matchContext) {
            matchContext.reset(pcre2_match_context_create(nullptr));
            if (!matchContext) return false;
            pcre2_set_match_limit(matchContext.get(), matchLimit);
            pcre2_set_depth_limit(matchContext.get(), depthLimit);
            pcre2_set_heap_limit(matchContext.get(), heapLimitKib);
            jitStack.reset(pcre2_jit_stack_create(jitStackStartBytes, jitStackMaxBytes, nullptr));
            // Without a stack of its own JIT code uses 32 KiB of the machine
            // stack, which is still bounded.
            if (jitStack) pcre2_jit_stack_assign(matchContext.get(), nullptr, jitStack.get());
        }
        return true;
    }

    bool compile(bool caseSensitive, bool multiline) {
        if (!ensureContexts()) return false;
        const std::u16string patternUtf16 = converter.toUtf16(pattern);
        std::uint32_t options = PCRE2_UTF;
        if (!caseSensitive) options |= PCRE2_CASELESS;
        if (multiline) options |= PCRE2_MULTILINE;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        code.reset(pcre2_compile(units(patternUtf16), patternUtf16.size(), options, &errorCode,
                                 &errorOffset, compileContext.get()));
        if (!code) return false;
        // Where JIT is unavailable (no executable memory, unsupported CPU)
        // pcre2_match runs the interpreter on the same code.
        pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captureCount);
        return true;
    }

    // All matches (or the first one) from left to right. False when a search
    // stopped on an error, such as a limit: a partial list would pass for a
    // complete one.
    bool collectMatches() {
        const MatchDataPtr matchData(pcre2_match_data_create_from_pattern(code.get(), nullptr));
        if (!matchData) return false;
        const PCRE2_SPTR text = units(subjectUtf16);
        const PCRE2_SIZE length = subjectUtf16.size();
        const std::size_t pairs = std::size_t{captureCount} + 1;

        PCRE2_SIZE start = 0;
        std::uint32_t retryOptions = 0;
        // The subject came out of ICU and is valid UTF-16; still, check it once,
        // never again per match (a check per call would make the loop quadratic).
        std::uint32_t utfCheck = 0;
        for (;;) {
            const int rc = pcre2_match(code.get(), text, length, start, retryOptions | utfCheck,
                                       matchData.get(), matchContext.get());
            utfCheck = PCRE2_NO_UTF_CHECK;
            if (rc == PCRE2_ERROR_NOMATCH) {
                if (retryOptions == 0) return true;
                // No non-empty match at the place of the last empty one: move
                // on by one character, never into the middle of a surrogate pair.
                ++start;
                if (start < length && isLowSurrogate(subjectUtf16[start]) &&
                    isHighSurrogate(subjectUtf16[start - 1])) {
                    ++start;
                }
                retryOptions = 0;
                continue;
            }
            if (rc <= 0) return false;

            const PCRE2_SIZE* const ovector = pcre2_get_ovector_pointer(matchData.get());
            // \K inside a lookaround can end a match before its start; no text
            // can be cut from that.
            if (ovector[0] > ovector[1]) return false;
            for (std::size_t i = 0; i < 2 * pairs; ++i) {
                const bool set = i < 2 * static_cast<std::size_t>(rc) && ovector[i] != PCRE2_UNSET;
                offsets.push_back(set ? static_cast<std::int32_t>(ovector[i]) : unsetOffset);
            }
            ++matchCount;
            if (!global) return true;

            start = ovector[1];
            retryOptions = 0;
            if (ovector[0] == ovector[1]) {
                if (start == length) return true;
                // Standard handling of an empty match: first look for a
                // non-empty one at the same place, so nothing is skipped and
                // the loop cannot stand still.
                retryOptions = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
            }
        }
    }

    // Start and end of group k (0 = the whole match) of match i, 1-based i;
    // nullptr when there is no such match or group, or the group took no part.
    const std::int32_t* group(int matchIndex, int subMatchIndex) const {
        if (matchIndex < 1 || matchIndex > matchCount) return nullptr;
        if (subMatchIndex < 0 || static_cast<std::uint32_t>(subMatchIndex) > captureCount) return nullptr;
        const std::size_t pairs = std::size_t{captureCount} + 1;
        const std::size_t at = (static_cast<std::size_t>(matchIndex - 1) * pairs +
                                static_cast<std::size_t>(subMatchIndex)) * 2;
        const std::int32_t* const pair = offsets.data() + at;
        return pair[0] == unsetOffset ? nullptr : pair;
    }

    Text text(const std::int32_t* pair) {
        if (pair == nullptr) return {};
        const std::u16string_view all(subjectUtf16);
        return converter.fromUtf16(all.substr(static_cast<std::size_t>(pair[0]),
                                              static_cast<std::size_t>(pair[1] - pair[0])));
    }

    int bytePosition(const std::int32_t* pair) {
        if (pair == nullptr) return -1;
        if (byteOffsets.empty()) converter.toUtf16(subject, &byteOffsets);
        const auto unit = static_cast<std::size_t>(pair[0]);
        return unit < byteOffsets.size() ? byteOffsets[unit] : -1;
    }
};

RegexMatcher::RegexMatcher() : impl_(std::make_unique<Impl>()) {}

RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::execute(const Text& pattern, const Text& subject, bool caseSensitive,
                           bool multiline, bool global, bool expandQuoteMark) {
    Impl& m = *impl_;
    m.clearResult();
    m.pattern = expandQuoteMark ? replaceAll(pattern, quoteMarkPlaceholder, "\"") : pattern;
    m.subject = subject;
    m.global = global;
    // Offsets and positions are 32-bit; one UTF-16 unit never comes from
    // fewer than one byte, so this bounds the units as well.
    if (m.subject.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return false;
    }
    if (!m.compile(caseSensitive, multiline)) {
        m.clearResult();
        return false;
    }
    m.subjectUtf16 = m.converter.toUtf16(m.subject);
    if (!m.collectMatches()) {
        m.offsets.clear();
        m.matchCount = 0;
        return false;
    }
    return true;
}

Text RegexMatcher::getPattern() const {
    return impl_->pattern;
}

Text RegexMatcher::replace(const Text& replacement) {
    Impl& m = *impl_;
    if (!m.code) return {};
    const std::u16string replacementUtf16 = m.converter.toUtf16(replacement);
    std::uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
    if (m.global) options |= PCRE2_SUBSTITUTE_GLOBAL;

    // Room for the usual case at once; a second call only when replacements grow the text.
    std::u16string output(m.subjectUtf16.size() + replacementUtf16.size() + 64, u'\0');
    int rc = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        PCRE2_SIZE outputLength = output.size();
        rc = pcre2_substitute(m.code.get(), units(m.subjectUtf16), m.subjectUtf16.size(), 0, options,
                              nullptr, m.matchContext.get(), units(replacementUtf16),
                              replacementUtf16.size(), reinterpret_cast<PCRE2_UCHAR*>(output.data()),
                              &outputLength);
        if (rc >= 0) {
            output.resize(outputLength);
            return m.converter.fromUtf16(output);
        }
        if (rc != PCRE2_ERROR_NOMEMORY) return {};
        // outputLength now holds the size needed, terminating zero included.
        output.assign(outputLength, u'\0');
    }
    return {};
}

int RegexMatcher::matchCount() const {
    return impl_->matchCount;
}

Text RegexMatcher::matchText(int matchIndex) const {
    return impl_->text(impl_->group(matchIndex, 0));
}

Text RegexMatcher::matchText(int matchIndex, int& position) const {
    const std::int32_t* const pair = impl_->group(matchIndex, 0);
    position = impl_->bytePosition(pair);
    return impl_->text(pair);
}

Text RegexMatcher::subMatchText(int matchIndex, int subMatchIndex) const {
    if (subMatchIndex < 1) return {};
    return impl_->text(impl_->group(matchIndex, subMatchIndex));
}

Text RegexMatcher::subMatchText(int matchIndex, int subMatchIndex, int& position) const {
    const std::int32_t* const pair = subMatchIndex < 1 ? nullptr : impl_->group(matchIndex, subMatchIndex);
    position = impl_->bytePosition(pair);
    return impl_->text(pair);
}

int RegexMatcher::subMatchCount() const {
    return impl_->matchCount > 0 ? static_cast<int>(impl_->captureCount) : 0;
}

}  // namespace pagiro
