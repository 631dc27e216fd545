// A page whose text could not be read is a failure a cron script sees: the
// summary counts it and names it, and the exit code is 1, quiet or not;
// whether the language data is missing or the recogniser never answers (it
// is ended at its deadline, and the run ends).

#include <fstream>
#include <memory>

#include "console_fixture.h"
#include "text/child_recogniser.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WithoutData : public Recogniser {
public:
    std::optional<Failure> recognise(const fs::path&, PageText&, std::stop_token) override {
        return Failure{Cause::noTextData, {}};
    }
};

// A recognising program that takes its requests and never answers.
fs::path silentProgram(const fs::path& folder) {
    const fs::path program = folder / "silent-recogniser";
    std::ofstream(program) << "#!/bin/sh\nexec sleep 100000\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

TEST(ConsoleTextFailures, EveryPageWhoseTextFailedCountsAndTheExitCodeIsOne) {
    const site::SiteOptions options = smallSite(1, {{1, 2}});
    site::SampleSite site(options);
    const auto folder = freshFolder("text-failures");
    const fs::path silent = silentProgram(folder);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Recogniser>()> recogniser;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"no language data", [] { return std::make_unique<WithoutData>(); }, "未安装中文文字识别数据"},
        {"never answers", [silent] { return std::make_unique<ChildRecogniser>(silent, PageDeadline{60s, 2s}); },
         "超时"},
    };
    int run = 0;
    for (const Case& c : cases) {
        for (const bool quiet : {false, true}) {
            const fs::path out = folder / ("out" + std::to_string(++run));
            std::vector<std::string> args = {"--site", site.origin(), "--out", out.string(), "--all",
                                              viewerAddress(site)};
            if (quiet) args.insert(args.begin(), "-q");
            const auto began = std::chrono::steady_clock::now();
            const Outcome outcome = runGet(args, {[&c](AppSettings& settings) {
                                               quickPace(settings);
                                               settings.recogniseText = true;
                                               settings.recogniser = c.recogniser;
                                           }});
            const std::string what = std::string(c.what) + (quiet ? ", quiet" : "");
            EXPECT_EQ(outcome.code, 1) << what << "\n" << outcome.out << outcome.err;
            EXPECT_LT(std::chrono::steady_clock::now() - began, 50s) << what;
            EXPECT_EQ(outcome.outLinesContaining(".txt：无法识别文字："), 2u) << what << "\n" << outcome.out;
            EXPECT_EQ(outcome.outLinesContaining(c.cause), 2u) << what << "\n" << outcome.out;
            if (!quiet) {
                EXPECT_EQ(outcome.outLinesContaining("文字 2 页：已识别 0 页，失败 2 页"), 1u) << what << "\n" << outcome.out;
            }
            // The pictures are all there: only the texts failed.
            EXPECT_TRUE(fs::exists(out / site.sections()[0].name / "2.png")) << what;
        }
    }
}

}  // namespace
}  // namespace pagiro::test
