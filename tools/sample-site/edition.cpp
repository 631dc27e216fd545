/*
 * Builds the edition's sections and an index of its pages. The constructor first plans each
 * section's name and page range: regular sections from the name table and range list, then the
 * hostile names with one page each. It then gives each section a code, clamps its range and
 * records its pages in order in pages_, the slot of its first page in firstSlot_ and each page
 * code in byCode_. findPage and slotOf read these tables, and the free functions build the codes,
 * paths and tile names the site serves.
 */
#include "tools/sample-site/edition.h"

#include <algorithm>
#include <array>

namespace pagiro::site {
namespace {

constexpr std::array<std::string_view, 12> sectionNames = {"要闻", "国内", "国际", "经济", "体育", "副刊",
                                                           "文化", "科技", "社会", "地方", "评论", "健康"};

// Past the table, the name is "专版" and the 1-based index: index 12 gives "专版13".
std::string nameOfSection(std::size_t index) {
    if (index < sectionNames.size()) return std::string(sectionNames[index]);
    return "专版" + std::to_string(index + 1);
}

// A to Z, then AA, AB, ...: letters only, as the tile names expect.
std::string codeOfSection(std::size_t index) {
    // Base 26 with no zero digit: index 0 gives n = 1 and "A", index 25 gives "Z", and index 26
    // gives n = 27, last letter 'A', then n = 1 and 'A' again, so "AA".
    std::string code;
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26) {
        code.insert(code.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    return code;
}

}  // namespace

const std::vector<std::string>& hostileSectionNames() {
    static const std::vector<std::string> names = [] {
        std::string longName;
        // 100 characters of 3 bytes each make the 300-byte name.
        for (int i = 0; i < 100; ++i) longName += "版";  // 3 bytes each in UTF-8
        return std::vector<std::string>{"a/b", "a_b", std::string(sectionNames[0]), "..", "CON", longName,
                                        "𠀀版"};  // U+20000 is outside GBK
    }();
    return names;
}

Edition::Edition(int sectionCount, const std::vector<PageRange>& ranges, bool hostileNames, std::string date)
    : date_(std::move(date)) {
    struct Planned {
        std::string name;
        PageRange range;
    };
    std::vector<Planned> planned;
    // Only regular sections are clamped, so hostile ones follow them. With 6 regular sections the
    // hostile ones get codes G to M, and with 26 they get AA to AG.
    const int count = std::clamp(sectionCount, 1, maxSections);
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // An empty list gives every section the default {1,1}; past the end of the list the last
        // range repeats.
        const PageRange range = ranges.empty() ? PageRange{} : ranges[std::min(index, ranges.size() - 1)];
        planned.push_back({nameOfSection(index), range});
    }
    if (hostileNames) {
        for (const std::string& name : hostileSectionNames()) planned.push_back({name, {1, 1}});
    }

    for (std::size_t index = 0; index < planned.size(); ++index) {
        const PageRange range = planned[index].range;
        // First is clamped to 1..999 and last to 0..999. A last below first still records the
        // section and its first slot but adds no pages.
        SiteSection section{codeOfSection(index), std::move(planned[index].name), std::clamp(range.first, 1, maxPage),
                            std::clamp(range.last, 0, maxPage)};
        firstSlot_.push_back(pages_.size());
        for (int page = section.firstPage; page <= section.lastPage; ++page) {
            const PageRef ref{index, page};
            byCode_.emplace(pageCode(section, page), ref);
            pages_.push_back(ref);
        }
        sections_.push_back(std::move(section));
    }
}

std::optional<PageRef> Edition::findPage(std::string_view code) const {
    const auto found = byCode_.find(code);
    if (found == byCode_.end()) return std::nullopt;
    return found->second;
}

// A page's slot is its section's first slot plus its offset from the section's first page. With
// sections of 12 and 8 pages, B003 is section 1, page 3, slot 12 + 2 = 14. The page must belong to
// this edition.
std::size_t Edition::slotOf(const PageRef& page) const {
    return firstSlot_[page.section] + static_cast<std::size_t>(page.page - sections_[page.section].firstPage);
}

// Only 0 to 9 get a leading zero: 5 gives "05", while 100 stays "100".
std::string twoDigitNumber(int n) { return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n); }

std::string pageCode(const SiteSection& section, int page) { return section.code + "0" + twoDigitNumber(page); }

std::string viewerPath() { return "/cgi-bin/view.cgi?pub=" + std::string(publicationCode); }

std::string sectionScriptPath(std::string_view date) {
    return "/js/sect/" + std::string(publicationCode) + "sect_" + std::string(date) + ".js";
}

std::string pageDocumentPath(const SiteSection& section, int page, std::string_view date) {
    return "/cgi-bin/viewnews/viewnews.cgi?pub=" + std::string(publicationCode) + "&date=" + std::string(date) +
           "&page1=" + pageCode(section, page) + "&full=d&do=view";
}

std::string tileDirectory(std::string_view date) {
    return "/tiles/" + std::string(publicationCode) + "/" + std::string(date) + "/";
}

std::string tilePrefix(const SiteSection& section, int page, std::string_view date) {
    return tileDirectory(date) + pageCode(section, page) + "_";
}

std::string tilePath(const SiteSection& section, int page, int tile, std::string_view date) {
    return tilePrefix(section, page, date) + twoDigitNumber(tile) + ".png";
}

// The path is built with the default date, not that of any other edition.
std::string pristineTilePath(const SiteSection& section, int page, int tile) {
    return pristinePrefix + tilePath(section, page, tile);
}

std::string tileName(const SiteSection& section, int page, int tile) {
    return pageCode(section, page) + "_" + twoDigitNumber(tile);
}

}  // namespace pagiro::site
