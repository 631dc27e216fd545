#pragma once
// A save folder of a year's editions for the benchmarks, as runs leave it:
// section folders with their records, page images, texts and section PDFs;
// and what reading such a folder back costs an edition.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "archive/archive_fixture.h"
#include "archive/saved_archive.h"
#include "timing.h"

namespace pagiro::bench {

inline constexpr int sectionsPerEdition = 4;
inline constexpr int pagesPerSection = 3;

// Common characters of a newspaper page, three bytes each in UTF-8.
inline const std::string characters =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所"
    "民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日那"
    "社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通"
    "并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区"
    "强放决西被干做必战先回则任取据处理府研质";

inline std::string character(std::mt19937& random) {
    const std::size_t count = characters.size() / 3;
    return characters.substr(std::uniform_int_distribution<std::size_t>(0, count - 1)(random) * 3, 3);
}

// 2,000 to 4,000 characters in sentences and paragraphs.
inline std::string pageText(std::mt19937& random) {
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

// The edition date of a day of 2025, counted from 1 January (day 0): "20250101".
inline std::string dateOf(int day) {
    const std::chrono::sys_days date = std::chrono::sys_days(std::chrono::year(2025) / 1 / 1) + std::chrono::days(day);
    const std::chrono::year_month_day ymd(date);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

// The folder of a section of a day, every day's beside the others, as
// moved-aside folders lie.
inline std::filesystem::path sectionFolder(const std::filesystem::path& save, int day, int section) {
    return save / ("版" + std::string(1, static_cast<char>('A' + section)) + "_" + dateOf(day));
}

// editions days of sections with records, page images of imageBytes and
// (with textRandom) texts.
inline void makeEditions(const std::filesystem::path& save, int editions, std::mt19937* textRandom,
                         const std::string& imageBytes = "png") {
    for (int day = 0; day < editions; ++day) {
        for (int s = 0; s < sectionsPerEdition; ++s) {
            const std::string code(1, static_cast<char>('A' + s));
            EditionRecord record = test::recordOf("tsn", dateOf(day), code, "版" + code, 1, pagesPerSection);
            std::map<int, std::string> texts;
            for (int page = 1; page <= pagesPerSection; ++page) {
                record.pageImages.insert(page);
                if (textRandom) {
                    record.texts.insert(page);
                    texts[page] = pageText(*textRandom);
                }
            }
            record.sectionPdf = {1, 2, 3};
            test::writeSection(save, sectionFolder(save, day, s).filename().string(), record, texts, imageBytes);
        }
    }
}

// The reader of the save folder at 1, 30 and 365 editions, in microseconds
// an edition: flat when it reads nothing an edition does not need.
inline void printReaderCost() {
    for (const int editions : {1, 30, 365}) {
        const test::ScratchFolder save("bench-reader-" + std::to_string(editions));
        makeEditions(save.path(), editions, nullptr);
        const int rounds = std::max(3, 3000 / editions);
        const auto start = Clock::now();
        std::size_t seen = 0;
        for (int r = 0; r < rounds; ++r) seen += readSavedArchive(save.path()).editions.size();
        const double perEdition = millisecondsSince(start) * 1000 / static_cast<double>(seen);
        std::printf("reader, %3d editions of %d section folders: %.0f us an edition\n", editions, sectionsPerEdition,
                    perEdition);
    }
}

}  // namespace pagiro::bench
