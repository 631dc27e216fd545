#pragma once
// What a section folder holds, written inside it: the edition (publication
// and date), the section (code and name) and each page's tile address. A file
// in the folder counts as done only for the edition and tile address its
// record names; the record is read back as outside input.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/section.h"

namespace pagiro {

struct EditionRecord {
    std::string publication;
    std::string date;
    std::string code;
    std::string name;
    std::map<int, std::string> tileAddresses;  // by page: the tile prefix its document gave

    // The same edition of the same section.
    bool holds(const Edition& edition, const Section& section) const;
    bool operator==(const EditionRecord&) const = default;
};

EditionRecord recordFor(const Edition& edition, const Section& section);

std::string formatEditionRecord(const EditionRecord& record);
// Nothing for anything but a whole record of this program's making.
std::optional<EditionRecord> parseEditionRecord(std::string_view text);

}  // namespace pagiro
