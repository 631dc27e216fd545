// The archive at a year's size: the full-text index of 365 editions of 12
// pages (generated Chinese text of the sample pages' length), searched with
// 200 words of 2 to 4 characters; and the reader of the save folder, per
// edition, at 1, 30 and 365 editions. Prints figures; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "timing.h"
#include "year_of_editions.h"

namespace {

namespace fs = std::filesystem;
using pagiro::bench::Clock;
using pagiro::bench::millisecondsSince;
using pagiro::bench::threadCpuMilliseconds;
using pagiro::test::ScratchFolder;
using pagiro::bench::character;
using pagiro::bench::dateOf;
using pagiro::bench::makeEditions;
using pagiro::bench::pageText;
using pagiro::bench::pagesPerSection;
using pagiro::bench::sectionsPerEdition;


double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main() {
    std::mt19937 random(20261212);
    const ScratchFolder year("bench-archive-year");
    makeEditions(year.path(), 365, &random);
    const int pages = 365 * sectionsPerEdition * pagesPerSection;

    auto start = Clock::now();
    std::unique_ptr<pagiro::ArchiveIndex> index;
    pagiro::IndexOpening opening;
    if (const auto failure = pagiro::ArchiveIndex::open(year.path(), index, opening)) {
        std::printf("index: %s\n", pagiro::describe(*failure).c_str());
        return 1;
    }
    std::printf("index built from %zu of %d pages' texts: %.0f ms (%.2f ms a page)\n", opening.pagesIndexed, pages,
                millisecondsSince(start), millisecondsSince(start) / pages);
    const auto indexBytes = fs::file_size(year.path() / pagiro::archiveIndexName);
    std::printf("index file: %.1f MB, %.1f KB a page\n", static_cast<double>(indexBytes) / 1e6,
                static_cast<double>(indexBytes) / 1e3 / pages);

    index.reset();
    start = Clock::now();
    if (const auto failure = pagiro::ArchiveIndex::open(year.path(), index, opening); failure || opening.rebuilt) {
        std::printf("index reopened: not as it was\n");
        return 1;
    }
    std::printf("index opened and checked (quick_check, FTS5 integrity-check): %.0f ms\n", millisecondsSince(start));

    // Words of 2 to 4 characters: most from the pages, some that may be on none.
    std::vector<double> times;
    std::vector<double> cpuTimes;
    std::size_t found = 0;
    std::size_t mostHits = 0;
    std::vector<pagiro::SearchHit> hits;
    for (int i = 0; i < 200; ++i) {
        const int length = 2 + i % 3;
        std::string words;
        for (int c = 0; c < length; ++c) words += character(random);
        start = Clock::now();
        const double cpuStart = threadCpuMilliseconds();
        if (const auto failure = index->search(words, 201, hits)) {
            std::printf("search: %s\n", pagiro::describe(*failure).c_str());
            return 1;
        }
        cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        times.push_back(millisecondsSince(start));
        found += hits.empty() ? 0 : 1;
        mostHits = std::max(mostHits, hits.size());
    }
    std::printf("200 searches of 2-4 characters (%zu with hits, at most %zu, at most 201 asked):\n"
                "  wall p50 %.2f ms, p95 %.2f ms, max %.2f ms; CPU p50 %.2f ms, p95 %.2f ms, max %.2f ms "
                "(target p95 <= 10 ms)\n",
                found, mostHits, percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0),
                percentile(cpuTimes, 0.5), percentile(cpuTimes, 0.95), percentile(cpuTimes, 1.0));

    start = Clock::now();
    // Filled member by member: GCC 12 at -O3 takes the nested braces for an
    // uninitialised string (-Wmaybe-uninitialized).
    pagiro::IndexedPage page;
    static_cast<pagiro::ArchivePage&>(page) = {"tsn", dateOf(100), "B", "版B", 2, "B002", "x.png", "x.txt"};
    page.text = pageText(random);
    for (int i = 0; i < 20; ++i) index->indexPage(page);
    std::printf("one page indexed again (one transaction): %.1f ms\n", millisecondsSince(start) / 20);
    index.reset();

    pagiro::bench::printReaderCost();
    return 0;
}
