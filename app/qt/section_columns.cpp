/*
 * Holds the section list's columns as one constexpr table. Each row has a title, a width in pixels
 * and a captureless lambda that turns a Section and its 1-based ordinal into the cell's text;
 * sectionColumns hands out a span over the table.
 */
#include "app/qt/section_columns.h"

namespace pagiro {

namespace {

constexpr SectionColumn columns[] = {
    {"NO.", 50, [](const Section&, std::size_t ordinal) { return std::to_string(ordinal); }},
    {"grpi", 50, [](const Section& section, std::size_t) { return section.grpi; }},
    {"gcode", 50, [](const Section& section, std::size_t) { return section.code; }},
    {"gname", 100, [](const Section& section, std::size_t) { return section.name; }},
    {"gstart", 100, [](const Section& section, std::size_t) { return section.start; }},
    {"gend", 100, [](const Section& section, std::size_t) { return section.end; }},
    {"gtarget", 100, [](const Section& section, std::size_t) { return section.target; }},
    {"gmain", 50, [](const Section& section, std::size_t) { return section.main; }},
};

}  // namespace

std::span<const SectionColumn> sectionColumns() { return columns; }

}  // namespace pagiro
