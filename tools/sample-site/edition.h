#pragma once
// The sample edition: one publication on one date, its sections with their
// page ranges, and the site paths under which each part is served.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/page_grid.h"

namespace pagiro::site {

inline constexpr std::string_view publicationCode = "tsn";
inline constexpr std::string_view editionDate = "20261212";
using pagiro::tilesPerPage;
inline constexpr int maxSections = 26;  // regular sections, codes A to Z
inline constexpr int maxPage = 999;

// A last page below the first gives a section without pages: the section
// script still lists it, with gstart after gend.
struct PageRange {
    int first = 1;
    int last = 1;
    bool operator==(const PageRange&) const = default;
};

struct SiteSection {
    std::string code;  // "A", "B", ... "Z", then "AA", "AB", ... for sections after the 26th
    std::string name;  // UTF-8, e.g. 要闻
    int firstPage = 1;
    int lastPage = 1;
};

struct PageRef {
    std::size_t section = 0;  // index into Edition::sections()
    int page = 0;
};

class Edition {
public:
    // ranges[i] is the page range of section i; the last range repeats for
    // the sections beyond the list. sectionCount is clamped to 1..26.
    // hostileNames appends the sections of hostileSectionNames(), one page
    // each, after the regular ones.
    Edition(int sectionCount, const std::vector<PageRange>& ranges, bool hostileNames = false,
            std::string date = std::string(editionDate));

    // The edition's date: another date is another edition, with tiles of its own.
    const std::string& date() const { return date_; }
    const std::vector<SiteSection>& sections() const { return sections_; }
    std::optional<PageRef> findPage(std::string_view pageCode) const;
    // Every page of the edition, section by section; its position is the page's slot.
    std::size_t pageCount() const { return pages_.size(); }
    const PageRef& pageAt(std::size_t slot) const { return pages_[slot]; }
    std::size_t slotOf(const PageRef& page) const;

private:
    std::string date_;
    std::vector<SiteSection> sections_;
    std::vector<PageRef> pages_;
    std::vector<std::size_t> firstSlot_;              // per section
    std::map<std::string, PageRef, std::less<>> byCode_;
};

// Names that a program must not take as folder names unchanged: ones that
// become the same folder once a separator is replaced ("a/b", "a_b"), one equal
// to the first regular section's, "..", a reserved device name, a 300-byte
// name and one with a character that GBK cannot encode.
const std::vector<std::string>& hostileSectionNames();

// The page's code in the page1 parameter and in tile names: the section code,
// "0", then the page number with at least two digits ("A001", "A010", "A0100").
std::string pageCode(const SiteSection& section, int page);
std::string twoDigitNumber(int n);

std::string viewerPath();                                      // /cgi-bin/view.cgi?pub=tsn
// Of the edition of date (the default edition's when not given).
std::string sectionScriptPath(std::string_view date = editionDate);   // /js/sect/tsnsect_20261212.js
std::string pageDocumentPath(const SiteSection& section, int page, std::string_view date = editionDate);
std::string tileDirectory(std::string_view date = editionDate);      // /tiles/tsn/20261212/
std::string tilePrefix(const SiteSection& section, int page,
                       std::string_view date = editionDate);         // /tiles/tsn/20261212/A001_
std::string tilePath(const SiteSection& section, int page, int tile, std::string_view date = editionDate);
// Where the site serves a tile as it is, never faulted: what a client should
// have saved ("/pristine" + tilePath(...)).
inline constexpr const char* pristinePrefix = "/pristine";
std::string pristineTilePath(const SiteSection& section, int page, int tile);
// A tile's name, as in the fault lists: page code, "_", two-digit tile number ("A001_05").
std::string tileName(const SiteSection& section, int page, int tile);

}  // namespace pagiro::site
