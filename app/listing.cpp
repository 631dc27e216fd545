// "获取列表": the viewer page gives the edition, the edition's script its
// sections. Both fetches run on the fetcher's thread; their results come
// back here through post.

#include "app/app_impl.h"
#include "app/messages.h"
#include "catalogue/edition_parser.h"
#include "catalogue/section_parser.h"

namespace pagiro {
namespace {

// The status blinks three times and stays on the final text.
constexpr int blinks = 3;

}  // namespace

void App::Impl::fetchList(const std::string& address) {
    if (listing) return;
    // Compared after parsing: the address must be on the site itself, not
    // merely mention it.
    if (!isOnOrigin(settings.site, address)) {
        ui.showNotice(message::badAddress, message::badAddressTitle);
        return;
    }
    listing = true;
    blinkTimer.reset();
    ui.setListingEnabled(false);
    ui.setStatusText(message::fetchingPage);
    sections.clear();
    ui.sectionsChanged();
    fetchForView(address, [this](FetchResult result) { onViewerPage(std::move(result)); });
}

void App::Impl::onViewerPage(FetchResult result) {
    const std::optional<Edition> found = result.failure ? std::nullopt : parseEdition(result.text);
    if (!found) {
        ui.setStatusText(message::withCause(
            message::fetchFailed, result.failure.value_or(Failure{Cause::badContent, "pub/pubdate"})));
        endListing();
        return;
    }
    edition = *found;
    ui.setStatusText(message::readingList);
    fetchForView(sectionScriptAddress(settings.site, *found),
                 [this](FetchResult script) { onSectionScript(std::move(script)); });
}

void App::Impl::onSectionScript(FetchResult result) {
    if (!result.failure) sections = parseSections(result.text);
    if (sections.empty()) {
        ui.setStatusText(message::withCause(
            message::readListFailed, result.failure.value_or(Failure{Cause::badContent, "gcode/gname"})));
        endListing();
        return;
    }
    ui.sectionsChanged();
    endListing();
    blink(blinks);
}

void App::Impl::blink(int remaining) {
    ui.setStatusText({});
    blinkTimer = ui.startTimer(settings.blinkPause, false, [this, remaining] {
        ui.setStatusText(message::listDone);
        if (remaining > 1) {
            blinkTimer = ui.startTimer(settings.blinkPause, false, [this, remaining] { blink(remaining - 1); });
        } else {
            blinkTimer.reset();
        }
    });
}

void App::Impl::endListing() {
    listing = false;
    ui.setListingEnabled(true);
}

}  // namespace pagiro
