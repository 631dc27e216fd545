#pragma once
// The program's logic against FakeUi and the in-process sample site, in a
// fresh output folder of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/messages.h"
#include "support/fake_ui.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro::test {

inline site::SiteOptions quietSite(site::SiteOptions options = {}) {
    options.logRequests = false;
    return options;
}

inline std::filesystem::path freshFolder(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Two copies of the suite side by side never share a folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("pagiro-app-tests-" + std::to_string(::getpid())) /
                                   (std::string(info->test_suite_name()) + "." + info->name() + "." + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline AppSettings settingsFor(const site::SampleSite& site, const std::filesystem::path& out) {
    AppSettings settings;
    settings.site = *parseOrigin(site.origin());
    settings.outputFolder = out;
    // Real time, unlike the pacing, which FakeUi's clock makes free.
    settings.engine.retryWait = std::chrono::milliseconds(20);
    return settings;
}

inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below folder whose name ends in suffix.
inline std::vector<std::filesystem::path> filesEndingIn(const std::filesystem::path& folder,
                                                        const std::string& suffix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Requests for tiles the site has had, whatever their answer.
inline std::size_t tileRequestCount(const site::SampleSite& site) {
    std::size_t count = 0;
    for (const auto& [target, requests] : site.requestCounts()) {
        if (target.starts_with(site::tileDirectory(site.edition().date()))) count += requests;
    }
    return count;
}

// One run of the program: a FakeUi and an App over it.
struct ProgramRun {
    ProgramRun(const site::SampleSite& site, const std::filesystem::path& out)
        : ProgramRun(settingsFor(site, out)) {}
    explicit ProgramRun(AppSettings settings) : app(std::make_unique<App>(ui, std::move(settings))) {}

    // Lists the edition and waits until the list is there.
    void list(const site::SampleSite& site) {
        app->fetchList(site.url(site::viewerPath()));
        ASSERT_TRUE(ui.runUntil([&] { return !app->listing(); }));
        ASSERT_EQ(app->sections().size(), site.sections().size());
    }

    // Waits for the completion announcement.
    bool settle(std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        return ui.runUntil([&] { return app->idle() && ui.status().starts_with(message::allDone); }, deadline);
    }

    std::size_t countTasks(TaskState state) const { return app->tasks().count(state); }

    FakeUi ui;
    std::unique_ptr<App> app;
};

}  // namespace pagiro::test
