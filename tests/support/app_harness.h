#pragma once
// A whole program without a window: FakeUi, the global state and, for the
// tests that need one, a sample site in-process. Closing the FakeUi before the
// state goes releases any engine event still waiting for the "GUI thread".

#include <filesystem>
#include <memory>

#include "app/app_state.h"
#include "support/fake_ui.h"
#include "tools/sample-site/sample_site.h"

namespace pagiro::test {

class AppHarness {
public:
    // siteOptions.logRequests is turned off.
    explicit AppHarness(site::SiteOptions siteOptions = {});
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    FakeUi ui;
    site::SampleSite site;
    // A fresh temporary directory, removed at the end; the FakeUi's programDirectory.
    const std::filesystem::path programDirectory;
    std::unique_ptr<AppState> app;
};

}  // namespace pagiro::test
