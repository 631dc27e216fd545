#pragma once
// pagiro-get run in-process against the in-process sample site, with its
// output captured and a quick pace.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_fixture.h"
#include "app/console/run_pagiro_get.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro::test {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;

    std::vector<std::string> outLines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::size_t outLinesContaining(const std::string& text) const {
        const auto lines = outLines();
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return contains(l, text); }));
    }
};

// The pacing of seconds is App's manners towards a real site; the sample site
// does not need it.
// Recognising pages' text has tests of its own: here it would only add its seconds.
inline void quickPace(AppSettings& settings) {
    settings.recogniseText = false;
    settings.pauseBeforeBatch = std::chrono::milliseconds(1);
    settings.pauseAfterPage = std::chrono::milliseconds(1);
    settings.engine.retryWait = std::chrono::milliseconds(20);
}

// A quiet edition of small tiles: sections, each with pages.
inline site::SiteOptions smallSite(int sections, std::vector<site::PageRange> pages) {
    site::SiteOptions options = quietSite();
    options.sections = sections;
    options.pages = std::move(pages);
    options.tileKb = 8;
    return options;
}

// Runs the command in-process. A run that has not ended after a minute is
// sent SIGTERM, so a run that would never end fails (with 143) instead of
// hanging the suite.
inline Outcome runGet(std::vector<std::string> args, Overrides overrides = {quickPace}) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, std::chrono::minutes(1), [&] { return done; })) ::kill(::getpid(), SIGTERM);
    });
    outcome.code = runPagiroGet(args, out, err, overrides);
    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

inline std::string viewerAddress(const site::SampleSite& site) { return site.url(site::viewerPath()); }

inline std::string tileFileName(int tile) {
    return std::to_string((tile - 1) / 7) + "-" + std::to_string((tile - 1) % 7) + ".png";
}

// How many requests the site had for the tiles of one page.
inline std::size_t tileRequestsOfPage(const site::SampleSite& site, const site::SiteSection& section, int page) {
    std::size_t count = 0;
    for (int tile = 1; tile <= 42; ++tile) count += site.requestCount(site::tilePath(section, page, tile));
    return count;
}

}  // namespace pagiro::test
