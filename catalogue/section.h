#pragma once
// One section of an edition, as its section script gives it.

#include <string>

namespace pagiro {

struct Section {
    std::string grpi;
    std::string code;     // gcode
    std::string name;     // gname: also names the section's folder
    std::string start;    // gstart: ends in the first page's number
    std::string end;      // gend: ends in the last page's number
    std::string target;   // gtarget, shown only
    std::string main;     // gmain, shown only
    bool operator==(const Section&) const = default;
};

// The publication and date a viewer page names.
struct Edition {
    std::string publication;
    std::string date;
    bool operator==(const Edition&) const = default;
};

}  // namespace pagiro
