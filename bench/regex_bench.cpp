// The section pattern over section scripts: the matcher beside a bare PCRE2 JIT
// loop over the same UTF-16 text (the floor: no conversion, no group texts),
// and beside std::regex over a slice small enough for it. Every run reports
// bytes of script per second, so the ratios read straight off the output.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <string_view>

#include "regex/pcre2_handles.h"
#include "regex/regex_matcher.h"
#include "support/section_script.h"
#include "web/gbk_converter.h"

namespace {

using pagiro::Text;

constexpr int bigSections = 20'000;
constexpr int sliceSections = 200;

using pagiro::test::sectionPattern;
using pagiro::test::sectionScript;

const Text& bigScript() {
    static const Text script = sectionScript(bigSections);
    return script;
}

const Text& sliceScript() {
    static const Text script = sectionScript(sliceSections);
    return script;
}

// What the catalogue does with a script: one execute, then all seven groups of every match.
void matcherRun(benchmark::State& state, const Text& script, int sections) {
    const Text pattern = sectionPattern();
    for (auto _ : state) {
        pagiro::RegexMatcher matcher;
        matcher.execute(pattern, script);
        const int count = matcher.matchCount();
        std::size_t bytes = 0;
        for (int i = 1; i <= count; ++i) {
            for (int k = 1; k <= 7; ++k) bytes += matcher.subMatchText(i, k).size();
        }
        benchmark::DoNotOptimize(bytes);
        if (count != sections) state.SkipWithError("wrong number of matches");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
    state.counters["sections"] = sections;
}

void BM_Matcher_Script5MB(benchmark::State& state) {
    matcherRun(state, bigScript(), bigSections);
}

void BM_Matcher_Slice(benchmark::State& state) {
    matcherRun(state, sliceScript(), sliceSections);
}

// The floor: the same compiled pattern and options, JIT, over the script
// already in UTF-16, counting matches only.
void BM_RawPcre2Jit_Script5MB(benchmark::State& state) {
    const Text& script = bigScript();
    pagiro::GbkConverter converter;
    const std::u16string subject = converter.toUtf16(script);
    const std::u16string pattern = converter.toUtf16(sectionPattern());

    const pagiro::pcre2::CompileContextPtr context(pcre2_compile_context_create(nullptr));
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    const pagiro::pcre2::CodePtr code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &errorOffset, context.get()));
    if (!code || pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) != 0) {
        state.SkipWithError("pattern did not compile with JIT");
        return;
    }
    const pagiro::pcre2::MatchDataPtr matchData(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());

    for (auto _ : state) {
        int count = 0;
        PCRE2_SIZE start = 0;
        std::uint32_t utfCheck = 0;
        // The pattern cannot match empty text, so no empty-match step is needed.
        while (pcre2_match(code.get(), text, subject.size(), start, utfCheck, matchData.get(), nullptr) > 0) {
            utfCheck = PCRE2_NO_UTF_CHECK;
            start = pcre2_get_ovector_pointer(matchData.get())[1];
            ++count;
        }
        benchmark::DoNotOptimize(count);
        if (count != bigSections) state.SkipWithError("wrong number of matches");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
    state.counters["sections"] = bigSections;
}

// std::regex on the system text itself, with the same options and the same
// reads; only the slice, as it is slow and recursive.
void BM_StdRegex_Slice(benchmark::State& state) {
    const Text& script = sliceScript();
    const std::regex pattern(sectionPattern(), std::regex::ECMAScript | std::regex::icase | std::regex::multiline);
    for (auto _ : state) {
        int count = 0;
        std::size_t bytes = 0;
        for (std::sregex_iterator it(script.begin(), script.end(), pattern), end; it != end; ++it) {
            for (std::size_t k = 1; k <= 7; ++k) bytes += (*it)[k].str().size();
            ++count;
        }
        benchmark::DoNotOptimize(bytes);
        if (count != sliceSections) state.SkipWithError("wrong number of matches");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
    state.counters["sections"] = sliceSections;
}

}  // namespace

BENCHMARK(BM_Matcher_Script5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPcre2Jit_Script5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matcher_Slice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdRegex_Slice)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
