// SIGINT in the middle of a download: the command stops at once with 130 and
// keeps the ".tmp" files, and the next run fetches only what is missing,
// going on from them.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/format.h"
#include "batch/edition_record.h"
#include "batch/output_layout.h"
#include "console_fixture.h"

namespace pagiro::test {
namespace {

using namespace std::chrono_literals;

// The files directly in folder whose names end in suffix and that hold at
// least one byte; 0 while the folder is not there. Safe while the download
// renames files in it.
std::size_t filesIn(const std::filesystem::path& folder, const std::string& suffix) {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(it->path(), sizeError);
        if (it->path().filename().string().ends_with(suffix) && !sizeError && size > 0) ++count;
    }
    return count;
}

TEST(ConsoleInterrupt, SigintStopsWith130KeepsTmpFilesAndTheNextRunGoesOnFromThem) {
    const auto out = freshFolder("out");
    std::string name;
    std::int64_t partialBytes = 0;
    {
        site::SiteOptions options = smallSite(1, {{1, 2}});
        // Every tile of page 2 breaks off halfway and waits a minute for its retry:
        // SIGINT comes once each one has its first half in its ".tmp".
        options.faultDropOnce = {"A002_*"};
        site::SampleSite site(options);
        name = site.sections()[0].name;
        const auto page1 = out / name / "1";
        const auto page2 = out / name / "2";

        std::atomic<bool> running{true};
        std::atomic<bool> sent{false};
        std::thread interrupter([&] {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (running && std::chrono::steady_clock::now() < deadline) {
                if (filesIn(page1, ".png") == 42 && filesIn(page2, ".png.tmp") == 42) {
                    // As a terminal's Ctrl-C: to the process, whichever thread takes it.
                    sent = ::kill(::getpid(), SIGINT) == 0;
                    return;
                }
                std::this_thread::sleep_for(5ms);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const Outcome run = runGet({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)},
                                   {[](AppSettings& settings) {
                                       quickPace(settings);
                                       settings.engine.retryWait = std::chrono::minutes(1);
                                   }});
        running = false;
        interrupter.join();
        ASSERT_TRUE(sent);
        EXPECT_EQ(run.code, 130) << run.out << run.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 50s);
        EXPECT_EQ(run.err, "已中断：下次运行会继续\n");
        EXPECT_EQ(filesIn(page1, ".png"), 42u);
        EXPECT_EQ(filesIn(page2, ".png"), 0u);
        const auto partial = filesEndingIn(page2, ".tmp");
        ASSERT_EQ(partial.size(), 42u);
        for (const auto& tmp : partial) {
            EXPECT_GT(std::filesystem::file_size(tmp), 0u) << tmp;
            partialBytes += static_cast<std::int64_t>(std::filesystem::file_size(tmp));
        }
    }
    // Page 1's image may or may not have been written before the stop, and
    // counts as there only once its section's record vouches for it.
    const auto record = readEditionRecord(OutputLayout::recordFile(out / name));
    ASSERT_TRUE(record);
    const std::size_t onDisk = 42 + (record->pageImages.contains(1) ? 1 : 0);

    // The next run, against the site well again.
    site::SiteOptions options = smallSite(1, {{1, 2}});
    site::SampleSite site(options);
    const Outcome again = runGet({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)});
    ASSERT_EQ(again.code, 0) << again.out << again.err;
    // It says first what it goes on from, and counts apart what it did not
    // save itself; the bytes the ".tmp" files held were not received again.
    const auto lines = again.outLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "继续 " + std::to_string(88 - onDisk) + " 个未完成的文件，" + std::to_string(onDisk) +
                                 " 个已在磁盘上");
    EXPECT_EQ(lines.end()[-2], "共 88 个文件：已保存 " + std::to_string(88 - onDisk) + " 个，已在磁盘上 " +
                                   std::to_string(onDisk) + " 个，失败 0 个");

    const site::SiteSection& section = site.sections()[0];
    EXPECT_EQ(tileRequestsOfPage(site, section, 1), 0u);
    std::int64_t page2Bytes = 0;
    for (int tile = 1; tile <= 42; ++tile) {
        EXPECT_EQ(site.requestCount(site::tilePath(section, 2, tile)), 1u) << tile;
        page2Bytes += static_cast<std::int64_t>(site.tileBytes(site::pageCode(section, 2), tile).size());
        for (int page = 1; page <= 2; ++page) {
            const auto path = out / name / std::to_string(page) / tileFileName(tile);
            ASSERT_EQ(fileBytes(path), site.tileBytes(site::pageCode(section, page), tile)) << path;
        }
    }
    EXPECT_TRUE(contains(lines.back(), "，收到 " + formatAmount(page2Bytes - partialBytes) + "，")) << lines.back();
    EXPECT_TRUE(filesEndingIn(out, ".tmp").empty());
    EXPECT_TRUE(std::filesystem::exists(out / (name + ".pdf")));
}

}  // namespace
}  // namespace pagiro::test
