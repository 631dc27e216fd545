#pragma once
// "获取列表": the viewer page gives the edition, the edition's script its
// sections. Both fetches run on the fetcher's thread; their results come back
// on the view's.

#include <optional>
#include <string>
#include <vector>

#include "app/app_events.h"
#include "app/hand_over.h"
#include "catalogue/section.h"
#include "web/origin.h"

namespace pagiro {

class Listing {
public:
    Listing(const Origin& site, ViewFetch& fetch, Tell tell);

    // The address must be on the site. Ignored while a listing runs.
    void fetch(const std::string& viewerAddress);
    bool busy() const { return busy_; }
    const std::vector<Section>& sections() const { return sections_; }
    // The edition of the last listing that read one.
    const std::optional<Edition>& edition() const { return edition_; }

private:
    void onViewerPage(FetchResult result);
    void onSectionScript(FetchResult result);
    void end(std::optional<Failure> failure, ListingStep step);

    const Origin& site_;
    ViewFetch& fetch_;
    const Tell tell_;
    bool busy_ = false;
    std::vector<Section> sections_;
    std::optional<Edition> edition_;
};

}  // namespace pagiro
