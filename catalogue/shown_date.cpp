/*
 * Formats an eight-digit date with dashes, so "20261212" becomes "2026-12-12"; any other text
 * comes back unchanged.
 */
#include "catalogue/shown_date.h"

#include <algorithm>

namespace pagiro {

std::string shownDate(std::string_view date) {
    const bool digits = date.size() == 8 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return std::string(date);
    std::string shown(date.substr(0, 4));
    shown.append("-").append(date.substr(4, 2)).append("-").append(date.substr(6, 2));
    return shown;
}

}  // namespace pagiro
