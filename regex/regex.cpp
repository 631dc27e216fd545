#include "regex/regex.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/pcre2_handles.h"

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
// JIT code runs on a stack of its own; PCRE2 calls 1 MiB more than enough for
// any pattern. The address space is reserved up front, pages are taken as used.
constexpr PCRE2_SIZE jitStackStartBytes = 32 * 1024;
constexpr PCRE2_SIZE jitStackMaxBytes = 1024 * 1024;

// A JIT stack serves one match at a time, so every thread that matches has its
// own, made on its first match and freed when the thread ends. Without one
// (no memory) JIT code uses 32 KiB of the machine stack, which is still bounded.
pcre2_jit_stack* threadJitStack(void*) noexcept {
    thread_local const pcre2::JitStackPtr stack(
        pcre2_jit_stack_create(jitStackStartBytes, jitStackMaxBytes, nullptr));
    return stack.get();
}

PCRE2_SPTR units(std::string_view text) {
    // PCRE2 before 10.43 refuses a null subject even when it is empty.
    return reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : "");
}

RegexMatch copied(const RegexMatchView& view) {
    RegexMatch match{.offset = view.offset, .text = std::string(view.text), .groups = {}};
    match.groups.reserve(view.groups.size());
    for (const std::optional<std::string_view>& group : view.groups) {
        if (group) {
            match.groups.emplace_back(std::in_place, *group);
        } else {
            match.groups.emplace_back();
        }
    }
    return match;
}

}  // namespace

struct Regex::Impl {
    pcre2::CodePtr code;
    // Read only once built, so one context serves every thread at once.
    pcre2::MatchContextPtr matchContext;
    std::uint32_t captureCount = 0;

    bool forEachMatch(std::string_view subject, const std::function<bool(const RegexMatchView&)>& visit) const {
        const pcre2::MatchDataPtr matchData(pcre2_match_data_create_from_pattern(code.get(), nullptr));
        if (!matchData) return false;
        const PCRE2_SPTR text = units(subject);
        std::vector<std::optional<std::string_view>> groups(captureCount);
        PCRE2_SIZE start = 0;
        std::uint32_t options = 0;
        for (;;) {
            // With PCRE2_MATCH_INVALID_UTF the subject is never checked as a
            // whole, so the loop stays linear in the subject's length.
            const int rc = pcre2_match(code.get(), text, subject.size(), start, options, matchData.get(),
                                       matchContext.get());
            if (rc == PCRE2_ERROR_NOMATCH) return true;
            // A limit, or no memory: a partial list would pass for a complete one.
            if (rc <= 0) return false;
            const PCRE2_SIZE* const ovector = pcre2_get_ovector_pointer(matchData.get());
            // \K inside a lookaround can end a match before its start; no text
            // can be cut from that.
            if (ovector[0] > ovector[1]) return false;
            for (std::uint32_t k = 1; k <= captureCount; ++k) {
                const PCRE2_SIZE groupStart = ovector[2 * k];
                // Groups past the last one set are not written at all; a group
                // inside that took no part is marked unset.
                if (k >= static_cast<std::uint32_t>(rc) || groupStart == PCRE2_UNSET) {
                    groups[k - 1].reset();
                } else {
                    groups[k - 1] = subject.substr(groupStart, ovector[2 * k + 1] - groupStart);
                }
            }
            const RegexMatchView match{.offset = ovector[0],
                                       .text = subject.substr(ovector[0], ovector[1] - ovector[0]),
                                       .groups = groups};
            if (!visit(match)) return true;
            // After an empty match, the next one may not be empty at the same
            // place: a non-empty one there, or any one further on. Nothing is
            // skipped and the loop cannot stand still. This keeps JIT on,
            // where an anchored retry would not.
            start = ovector[1];
            options = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART : 0;
        }
    }
};

Regex::Regex(std::string_view pattern, RegexOptions options) : impl_(std::make_unique<Impl>()) {
    const pcre2::CompileContextPtr compileContext(pcre2_compile_context_create(nullptr));
    pcre2::MatchContextPtr matchContext(pcre2_match_context_create(nullptr));
    if (!compileContext || !matchContext) return;
    // LF alone ends a line, so "." stops at a line feed and nowhere else.
    pcre2_set_newline(compileContext.get(), PCRE2_NEWLINE_LF);

    // Malformed bytes in a subject never match anything and never make a
    // match fail: text from a site is matched as it comes.
    std::uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options.caseless) flags |= PCRE2_CASELESS;
    if (options.multiline) flags |= PCRE2_MULTILINE;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2::CodePtr code(pcre2_compile(units(pattern), pattern.size(), flags, &errorCode, &errorOffset,
                                      compileContext.get()));
    if (!code) return;
    // Where JIT is unavailable (no executable memory, unsupported CPU)
    // pcre2_match runs the interpreter on the same code.
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);

    pcre2_set_match_limit(matchContext.get(), matchLimit);
    pcre2_set_depth_limit(matchContext.get(), depthLimit);
    pcre2_set_heap_limit(matchContext.get(), heapLimitKib);
    pcre2_jit_stack_assign(matchContext.get(), threadJitStack, nullptr);

    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &impl_->captureCount);
    impl_->code = std::move(code);
    impl_->matchContext = std::move(matchContext);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::valid() const {
    return impl_ && impl_->code;
}

std::optional<std::vector<RegexMatch>> Regex::matchAll(std::string_view subject) const {
    std::vector<RegexMatch> matches;
    const bool complete = forEachMatch(subject, [&](const RegexMatchView& match) {
        matches.push_back(copied(match));
        return true;
    });
    if (!complete) return std::nullopt;
    return matches;
}

std::optional<RegexMatch> Regex::matchFirst(std::string_view subject) const {
    std::optional<RegexMatch> first;
    const bool complete = forEachMatch(subject, [&](const RegexMatchView& match) {
        first = copied(match);
        return false;
    });
    if (!complete) return std::nullopt;
    return first;
}

bool Regex::forEachMatch(std::string_view subject,
                         const std::function<bool(const RegexMatchView&)>& visit) const {
    return valid() && impl_->forEachMatch(subject, visit);
}

}  // namespace pagiro
