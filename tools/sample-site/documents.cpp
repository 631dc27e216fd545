/*
 * Builds, by string concatenation from an Edition, the viewer page with its list of every page
 * document, the section script with one object per section, and each page document with its grid
 * of tile images. Every path comes from the helpers of edition.h with the edition's date, so
 * another date gives links into another edition. Section names go into the texts byte for byte.
 */
#include "tools/sample-site/documents.h"

#include <array>
#include <string_view>

#include "base/page_grid.h"

namespace pagiro::site {
namespace {

// A std::string copy of publicationCode, so it can be joined with + in the expressions below.
const std::string pub(publicationCode);

// The section's view link without a page: viewerPage adds "&page=", and sectionScript adds
// "&target=main".
std::string sectionViewLink(const SiteSection& section, const std::string& date) {
    return "/cgi-bin/view.cgi?pub=" + pub + "&sect=" + section.code + "&pubdate=" + date;
}

}  // namespace

std::string viewerPage(const Edition& edition) {
    const SiteSection& first = edition.sections().front();
    const std::string& date = edition.date();
    std::string html =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Pagiro sample edition " + pub + " " +
        date + "</title>\n</head>\n<body>\n<h1>Pagiro sample edition " + pub + ", " + date + "</h1>\n";
    html += "<p><a href=\"" + sectionViewLink(first, date) + "&page=" + std::to_string(first.firstPage) +
            "\">First page</a></p>\n";
    html += "<p>Section script: <a href=\"" + sectionScriptPath(date) + "\">" + sectionScriptPath(date) + "</a></p>\n<ul>\n";
    for (const SiteSection& section : edition.sections()) {
        html += "<li>" + section.code + " " + section.name + ":";
        for (int page = section.firstPage; page <= section.lastPage; ++page) {
            html += " <a href=\"" + pageDocumentPath(section, page, date) + "\">" + std::to_string(page) + "</a>";
        }
        html += "</li>\n";
    }
    html += "</ul>\n</body>\n</html>\n";
    return html;
}

std::string sectionScript(const Edition& edition) {
    // Keys and values are paired by index, so both arrays keep the same seven entries in the same
    // order.
    constexpr std::array<std::string_view, 7> keys = {"grpi", "gcode", "gname", "gstart",
                                                      "gend", "gtarget", "gmain"};
    const std::string indent(12, ' ');
    std::string script = "var sectInfo = {\n    \"pub\":\"" + pub + "\",\n    \"sections\":[\n";
    std::size_t ordinal = 0;
    for (const SiteSection& section : edition.sections()) {
        // The ordinal counts from 1, and only the first section gets gmain "1". gstart and gend
        // come from the clamped range even for a section without pages.
        const std::array<std::string, 7> values = {std::to_string(++ordinal),
                                                   section.code,
                                                   section.name,
                                                   pageCode(section, section.firstPage),
                                                   pageCode(section, section.lastPage),
                                                   sectionViewLink(section, edition.date()) + "&target=main",
                                                   ordinal == 1 ? "1" : "0"};
        script += "        {\n";
        // Each key line and each object end with a comma, the last ones too.
        for (std::size_t k = 0; k < keys.size(); ++k) {
            script += indent + "\"" + std::string(keys[k]) + "\":\"" + values[k] + "\",\n";
        }
        script += "        },\n";
    }
    script += "    ]\n};\n";
    return script;
}

std::string pageDocument(const Edition& edition, const PageRef& page, bool withMarker) {
    const SiteSection& section = edition.sections()[page.section];
    std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + section.name + " " +
                       pageCode(section, page.page) + "</title>\n<script>\n";
    // Without the marker the script element is still written, empty.
    if (withMarker) html += "var nextPagePreloadImageURL = \"" + tilePrefix(section, page.page, edition.date()) + "\";\n";
    html += "</script>\n<style>table{border-collapse:collapse}td{padding:0}img{display:block}</style>\n"
            "</head>\n<body>\n<p><a href=\"" + viewerPath() + "\">" + pub + " " + edition.date() + "</a> " +
            section.code + " " + section.name + " " + std::to_string(page.page) + "</p>\n<table>\n";
    // Tiles are numbered row by row from 1: row 0 holds tiles 1 to tileColumns, and row r column c
    // is tile r * tileColumns + c.
    for (int row = 0; row < tileRows; ++row) {
        html += "<tr>";
        for (int column = 1; column <= tileColumns; ++column) {
            html += "<td><img src=\"" + tilePath(section, page.page, row * tileColumns + column, edition.date()) + "\"></td>";
        }
        html += "</tr>\n";
    }
    html += "</table>\n</body>\n</html>\n";
    return html;
}

}  // namespace pagiro::site
