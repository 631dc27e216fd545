#pragma once
// The edition a viewer page names, and where that edition's section script is.

#include <optional>
#include <string>
#include <string_view>

#include "catalogue/section.h"
#include "web/origin.h"

namespace pagiro {

// The publication code and date of the first "pub=...&...pubdate=...&" in the
// page; nothing when either is missing or empty.
std::optional<Edition> parseEdition(std::string_view viewerPage);

// site + "/js/sect/" + publication + "sect_" + date + ".js": the site joins the
// publication and "sect_" without a separator.
std::string sectionScriptAddress(const Origin& site, const Edition& edition);

}  // namespace pagiro
