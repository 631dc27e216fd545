/*
 * Runs one listing as two chained fetches. The viewer page is parsed for the edition, then the
 * edition's section script is parsed for its sections. busy_ stays set from the start until end()
 * and turns away a second fetch. Each step is told through tell_, and ListingEnded names the step
 * where the listing stopped.
 */
#include "app/listing.h"

#include "catalogue/edition_parser.h"
#include "catalogue/section_parser.h"

namespace pagiro {

Listing::Listing(const Origin& site, ViewFetch& fetch, Tell tell)
    : site_(site), fetch_(fetch), tell_(std::move(tell)) {}

void Listing::fetch(const std::string& address) {
    // A fetch asked for while busy is dropped without any event.
    if (busy_) return;
    // Compared after parsing: the address must be on the site itself, not
    // merely mention it.
    if (!isOnOrigin(site_, address)) {
        tell_(AddressRefused{address});
        return;
    }
    busy_ = true;
    sections_.clear();
    tell_(ListingBegan{});
    fetch_.fetch(address, [this](FetchResult result) { onViewerPage(std::move(result)); });
}

void Listing::onViewerPage(FetchResult result) {
    // A fetch failure and a page with no edition both end the listing; the fetch's own failure is
    // told when there is one.
    const std::optional<Edition> found = result.failure ? std::nullopt : parseEdition(result.text);
    if (!found) {
        end(result.failure.value_or(Failure{Cause::badContent, "pub/pubdate"}), ListingStep::viewerPage);
        return;
    }
    edition_ = *found;
    tell_(EditionFound{*found});
    fetch_.fetch(sectionScriptAddress(site_, *found),
                 [this](FetchResult script) { onSectionScript(std::move(script)); });
}

void Listing::onSectionScript(FetchResult result) {
    // sections_ was cleared when the listing began, so a failed fetch leaves it empty and the
    // listing ends below.
    if (!result.failure) sections_ = parseSections(result.text);
    if (sections_.empty()) {
        end(result.failure.value_or(Failure{Cause::badContent, "gcode/gname"}), ListingStep::sectionScript);
        return;
    }
    end(std::nullopt, ListingStep::sectionScript);
}

void Listing::end(std::optional<Failure> failure, ListingStep step) {
    // busy_ is cleared before ListingEnded is told, so a listener can start the next listing at
    // once.
    busy_ = false;
    tell_(ListingEnded{std::move(failure), step});
}

}  // namespace pagiro
