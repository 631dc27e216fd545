// The section pattern over section scripts, each figure beside its peer in the
// same run: parseSections (what the user waits for) and the bare Regex beside
// a bare PCRE2 JIT loop over the same UTF-8 text with the same options (the
// floor: no groups read, no Section values), and parseSections over a slice
// beside std::regex, which the program never uses, as the usual alternative.
// Every run reports bytes of script per second; the ratios of CPU time are
// printed at the end.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/section_parser.h"
#include "regex/pcre2_handles.h"
#include "regex/regex.h"

namespace {

constexpr int bigSections = 20'000;
constexpr int sliceSections = 200;

// The site's script: one key per line with a 12-space indent, Chinese names.
std::string sectionScript(int sections) {
    static constexpr std::array<std::string_view, 7> keys = {"grpi", "gcode", "gname", "gstart",
                                                             "gend", "gtarget", "gmain"};
    static const std::array<std::string, 5> names = {"要闻", "国际新闻", "体育·综合", "经济周刊", "副刊"};
    std::string script = "var sectInfo = {\n    \"pub\":\"tsn\",\n    \"sections\":[\n";
    for (int i = 1; i <= sections; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "A%04d", i);
        const std::string c(code);
        const std::array<std::string, 7> values = {
            std::to_string(i), c, names[static_cast<std::size_t>(i) % names.size()] + std::to_string(i),
            c + "01", c + "08", "/cgi-bin/view.cgi?pub=tsn&sect=" + c + "&pubdate=20240315&target=main",
            i % 7 == 0 ? "1" : "0"};
        script += "        {\n";
        for (std::size_t k = 0; k < keys.size(); ++k) {
            script += std::string(12, ' ') + "\"" + std::string(keys[k]) + "\":\"" + values[k] + "\",\n";
        }
        script += "        },\n";
    }
    return script + "    ]\n};\n";
}

const std::string& bigScript() {
    static const std::string script = sectionScript(bigSections);
    return script;
}

const std::string& sliceScript() {
    static const std::string script = sectionScript(sliceSections);
    return script;
}

void reportBytes(benchmark::State& state, const std::string& script, int sections) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
    state.counters["sections"] = sections;
}

void parseSectionsRun(benchmark::State& state, const std::string& script, int sections) {
    for (auto _ : state) {
        const std::vector<pagiro::Section> parsed = pagiro::parseSections(script);
        benchmark::DoNotOptimize(parsed.data());
        if (parsed.size() != static_cast<std::size_t>(sections)) state.SkipWithError("wrong number of sections");
    }
    reportBytes(state, script, sections);
}

void BM_ParseSections_Script5MB(benchmark::State& state) {
    parseSectionsRun(state, bigScript(), bigSections);
}

void BM_ParseSections_Slice(benchmark::State& state) {
    parseSectionsRun(state, sliceScript(), sliceSections);
}

// The matcher alone: every match with its seven groups as text.
void BM_RegexMatchAll_Script5MB(benchmark::State& state) {
    const std::string& script = bigScript();
    const pagiro::Regex regex(pagiro::sectionPattern);
    for (auto _ : state) {
        const auto matches = regex.matchAll(script);
        benchmark::DoNotOptimize(matches);
        if (!matches || matches->size() != bigSections) state.SkipWithError("wrong number of matches");
    }
    reportBytes(state, script, bigSections);
}

// The matcher handing out views: every group read, nothing copied.
void BM_RegexForEachMatch_Script5MB(benchmark::State& state) {
    const std::string& script = bigScript();
    const pagiro::Regex regex(pagiro::sectionPattern);
    for (auto _ : state) {
        int count = 0;
        std::size_t bytes = 0;
        const bool complete = regex.forEachMatch(script, [&](const pagiro::RegexMatchView& match) {
            for (const auto& group : match.groups) bytes += group ? group->size() : 0;
            ++count;
            return true;
        });
        benchmark::DoNotOptimize(bytes);
        if (!complete || count != bigSections) state.SkipWithError("wrong number of matches");
    }
    reportBytes(state, script, bigSections);
}

// Section values built straight from the views, each value copied once: what
// parseSections costs when it keeps no list of whole matches on the way.
void BM_SectionsFromViews_Script5MB(benchmark::State& state) {
    const std::string& script = bigScript();
    const pagiro::Regex regex(pagiro::sectionPattern);
    for (auto _ : state) {
        std::vector<pagiro::Section> sections;
        const bool complete = regex.forEachMatch(script, [&](const pagiro::RegexMatchView& match) {
            const auto value = [&](std::size_t k) { return std::string(match.groups[k].value_or("")); };
            sections.push_back(pagiro::Section{.grpi = value(0), .code = value(1), .name = value(2),
                                               .start = value(3), .end = value(4), .target = value(5),
                                               .main = value(6)});
            return true;
        });
        benchmark::DoNotOptimize(sections.data());
        if (!complete || sections.size() != bigSections) state.SkipWithError("wrong number of sections");
    }
    reportBytes(state, script, bigSections);
}

// The floor: the same pattern and options, JIT, over the same bytes, counting
// matches only.
void BM_BarePcre2Jit_Script5MB(benchmark::State& state) {
    const std::string& script = bigScript();
    const pagiro::pcre2::CompileContextPtr context(pcre2_compile_context_create(nullptr));
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    const std::string_view pattern = pagiro::sectionPattern;
    const pagiro::pcre2::CodePtr code(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
        PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &errorOffset, context.get()));
    if (!code || pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE) != 0) {
        state.SkipWithError("pattern did not compile with JIT");
        return;
    }
    const pagiro::pcre2::MatchDataPtr matchData(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    const auto text = reinterpret_cast<PCRE2_SPTR>(script.data());

    for (auto _ : state) {
        int count = 0;
        PCRE2_SIZE start = 0;
        // The pattern cannot match empty text, so no empty-match step is needed.
        while (pcre2_match(code.get(), text, script.size(), start, 0, matchData.get(), nullptr) > 0) {
            start = pcre2_get_ovector_pointer(matchData.get())[1];
            ++count;
        }
        benchmark::DoNotOptimize(count);
        if (count != bigSections) state.SkipWithError("wrong number of matches");
    }
    reportBytes(state, script, bigSections);
}

// std::regex on the same UTF-8 bytes, same options, same group texts; only the
// slice, as it is slow and recursive.
void BM_StdRegex_Slice(benchmark::State& state) {
    const std::string& script = sliceScript();
    const std::regex pattern(std::string(pagiro::sectionPattern),
                             std::regex::ECMAScript | std::regex::icase | std::regex::multiline);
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
    reportBytes(state, script, sliceSections);
}

// The console output, then each figure as a ratio against its peer of this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            seconds_[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ratio = [&](const char* what, const char* peer) {
            const auto a = seconds_.find(what);
            const auto b = seconds_.find(peer);
            if (a == seconds_.end() || b == seconds_.end() || b->second <= 0) return;
            std::printf("%-30s %6.2fx %s (%.2f ms against %.2f ms)\n", what, a->second / b->second, peer,
                        a->second * 1e3, b->second * 1e3);
        };
        // CPU time: on a machine shared with other work it is what this program spent.
        std::printf("\nRatios in this run (CPU time per script):\n");
        ratio("BM_ParseSections_Script5MB", "BM_BarePcre2Jit_Script5MB");
        ratio("BM_RegexMatchAll_Script5MB", "BM_BarePcre2Jit_Script5MB");
        ratio("BM_RegexForEachMatch_Script5MB", "BM_BarePcre2Jit_Script5MB");
        ratio("BM_SectionsFromViews_Script5MB", "BM_BarePcre2Jit_Script5MB");
        ratio("BM_StdRegex_Slice", "BM_ParseSections_Slice");
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace

BENCHMARK(BM_ParseSections_Script5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexMatchAll_Script5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexForEachMatch_Script5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionsFromViews_Script5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePcre2Jit_Script5MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSections_Slice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StdRegex_Slice)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
