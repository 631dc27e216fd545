/*
 * Sets up the whole headless program in member order: FakeUi, the sample site with request logging
 * off, a new temporary program directory, then AppState; teardown closes the FakeUi before the
 * state goes and deletes the directory.
 */
#include "support/app_harness.h"

#include <unistd.h>

#include <string>

namespace pagiro::test {
namespace {

site::SiteOptions quiet(site::SiteOptions options) {
    options.logRequests = false;
    return options;
}

std::filesystem::path makeTemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pagiro-app-XXXXXX").string();
    // A failed mkdtemp leaves an empty path.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

}  // namespace

AppHarness::AppHarness(site::SiteOptions siteOptions)
    : site(quiet(std::move(siteOptions))), programDirectory(makeTemporaryDirectory()) {
    ui.setProgramDirectory(programDirectory.string());
    app = std::make_unique<AppState>(ui, site.origin());
}

AppHarness::~AppHarness() {
    ui.close();
    app.reset();
    std::error_code ignored;
    std::filesystem::remove_all(programDirectory, ignored);
}

}  // namespace pagiro::test
