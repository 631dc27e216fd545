// The real pagiro-get program, as a process, against the in-process sample
// site: main() hands over the arguments, the streams and the exit code, and
// SIGTERM stops it with 143.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>
#include <optional>

#include "console_fixture.h"

extern char** environ;

namespace pagiro::test {
namespace {

using namespace std::chrono_literals;

// A pagiro-get process with its stdout and stderr in files.
class Process {
public:
    Process(const std::vector<std::string>& args, const std::filesystem::path& folder)
        : outFile_(folder / "stdout.txt"), errFile_(folder / "stderr.txt") {
        std::vector<std::string> all = {PAGIRO_GET_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        spawned_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (spawned_) {
            exited_ = std::async(std::launch::async, [pid = pid_] {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                return status;
            });
        }
    }
    ~Process() {
        if (spawned_ && exited_.valid() && exited_.wait_for(0s) != std::future_status::ready) {
            ::kill(pid_, SIGKILL);
            exited_.wait();
        }
    }

    bool spawned() const { return spawned_; }
    void signal(int number) const { ::kill(pid_, number); }
    // The exit code; nothing when it did not exit by itself before the deadline.
    std::optional<int> exitCode(std::chrono::seconds deadline = 60s) {
        if (!spawned_ || exited_.wait_for(deadline) != std::future_status::ready) return std::nullopt;
        const int status = exited_.get();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    std::string out() const { return text(outFile_); }
    std::string err() const { return text(errFile_); }

private:
    static std::string text(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
    pid_t pid_ = -1;
    bool spawned_ = false;
    std::future<int> exited_;
};

TEST(ConsoleProcess, TheProgramSavesAnEditionAndReportsIt) {
    site::SiteOptions options = smallSite(1, {{1, 1}});
    site::SampleSite site(options);
    const auto folder = freshFolder("run");
    const auto out = folder / "out";
    const std::string name = site.sections()[0].name;

    Process get({"--site", site.origin(), "--out", out.string(), "--all", viewerAddress(site)}, folder);
    ASSERT_TRUE(get.spawned());
    EXPECT_EQ(get.exitCode(), 0) << get.err();
    EXPECT_EQ(get.out(), name + " 第 1 页：完成 -> " + (out / name / "1.png").string() + "\n" + name + "：PDF -> " +
                             (out / (name + ".pdf")).string() + "\n" + "共 44 个文件：已保存 44 个，失败 0 个\n");
    EXPECT_EQ(get.err(), "");
    for (int tile = 1; tile <= 42; ++tile) {
        ASSERT_EQ(fileBytes(out / name / "1" / tileFileName(tile)),
                  site.tileBytes(site::pageCode(site.sections()[0], 1), tile));
    }
}

TEST(ConsoleProcess, WrongUsageIs2AndSigtermIs143) {
    site::SiteOptions options = smallSite(1, {{1, 3}});
    site::SampleSite site(options);
    const auto folder = freshFolder("run");

    Process wrong({"--site", site.origin(), "--nonsense", viewerAddress(site)}, folder);
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(contains(wrong.err(), "用法：pagiro-get")) << wrong.err();

    Process get({"--site", site.origin(), "--out", (folder / "out").string(), "--all", viewerAddress(site)}, folder);
    ASSERT_TRUE(get.spawned());
    // Once the first page's document is asked for, the batch is under way.
    const auto firstPage = site::pageDocumentPath(site.sections()[0], 1);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (site.requestCount(firstPage) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(site.requestCount(firstPage), 1u);
    get.signal(SIGTERM);
    EXPECT_EQ(get.exitCode(10s), 143) << get.out() << get.err();
    EXPECT_EQ(get.err(), "已中断：下次运行会继续\n");
}

}  // namespace
}  // namespace pagiro::test
