// The archive at a year's size: the full-text index of 365 editions of 12
// pages (generated Chinese text of the sample pages' length), searched with
// 200 words of 2 to 4 characters; and the reader of the save folder, per
// edition, at 1, 30 and 365 editions. Prints figures; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "archive/archive_fixture.h"
#include "archive/saved_archive.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using pagiro::test::ScratchFolder;

constexpr int sectionsPerEdition = 4;
constexpr int pagesPerSection = 3;

// Common characters of a newspaper page, three bytes each in UTF-8.
const std::string characters =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所"
    "民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那"
    "社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通"
    "并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区"
    "强放决西被干做必战先回则任取据处理府研质";

std::string character(std::mt19937& random) {
    const std::size_t count = characters.size() / 3;
    return characters.substr(std::uniform_int_distribution<std::size_t>(0, count - 1)(random) * 3, 3);
}

// 2,000 to 4,000 characters in sentences and paragraphs.
std::string pageText(std::mt19937& random) {
    const int length = std::uniform_int_distribution<int>(2000, 4000)(random);
    std::string text;
    for (int i = 1; i <= length; ++i) {
        text += character(random);
        if (i % 97 == 0) {
            text += "。\n";
        } else if (i % 13 == 0) {
            text += "，";
        }
    }
    return text;
}

std::string dateOf(int day) {
    const std::chrono::sys_days date = std::chrono::sys_days(std::chrono::year(2025) / 1 / 1) + std::chrono::days(day);
    const std::chrono::year_month_day ymd(date);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

// editions days of sections with records, images and (with texts) texts.
void makeEditions(const fs::path& save, int editions, std::mt19937* textRandom) {
    for (int day = 0; day < editions; ++day) {
        for (int s = 0; s < sectionsPerEdition; ++s) {
            const std::string code(1, static_cast<char>('A' + s));
            pagiro::EditionRecord record =
                pagiro::test::recordOf("tsn", dateOf(day), code, "版" + code, 1, pagesPerSection);
            std::map<int, std::string> texts;
            for (int page = 1; page <= pagesPerSection; ++page) {
                record.pageImages.insert(page);
                if (textRandom) {
                    record.texts.insert(page);
                    texts[page] = pageText(*textRandom);
                }
            }
            record.sectionPdf = {1, 2, 3};
            // Every day's folder beside the others, as moved-aside folders lie.
            pagiro::test::writeSection(save, "版" + code + "_" + dateOf(day), record, texts);
        }
    }
}

// CPU time of this thread: on a machine shared with other work, wall time
// says more about the others than about the search.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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

    for (const int editions : {1, 30, 365}) {
        const ScratchFolder save("bench-archive-" + std::to_string(editions));
        makeEditions(save.path(), editions, nullptr);
        const int rounds = std::max(3, 3000 / editions);
        start = Clock::now();
        std::size_t seen = 0;
        for (int r = 0; r < rounds; ++r) seen += pagiro::readSavedArchive(save.path()).editions.size();
        const double perEdition = millisecondsSince(start) * 1000 / static_cast<double>(seen);
        std::printf("reader, %3d editions of %d section folders: %.0f us an edition\n", editions, sectionsPerEdition,
                    perEdition);
    }
    return 0;
}
