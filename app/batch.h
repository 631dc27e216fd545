#pragma once
// One "批量下载此页": the section and edition as they were when asked for.

#include "catalogue/section.h"

namespace pagiro {

struct Batch {
    Edition edition;
    Section section;
    // The first page still to queue; 0 for the section's first. A batch
    // taken over from an earlier run goes on where that run stopped.
    int nextPage = 0;
    bool operator==(const Batch&) const = default;
};

}  // namespace pagiro
