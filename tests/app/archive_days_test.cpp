// The "归档" page's logic over save folders made by hand: how days are
// marked, what a day lists, and where a search hit is shown.

#include "app/archive_days.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>

#include "../archive/archive_fixture.h"
#include "archive/archive_index.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

// 10 Dec: tsn whole. 12 Dec: section A whole with its PDF, section B without
// its page 2, and another paper, whole. Nothing on 11 Dec.
struct TwoDays {
    TwoDays() {
        EditionRecord whole = recordOf("tsn", "20261210", "A", "要闻", 1, 2);
        whole.pageImages = {1, 2};
        whole.sectionPdf = {1, 2};
        writeSection(save.path(), "要闻_20261210", whole);

        EditionRecord a = recordOf("tsn", "20261212", "A", "要闻", 1, 2);
        a.pageImages = {1, 2};
        a.sectionPdf = {1, 2};
        writeSection(save.path(), "要闻", a);
        EditionRecord b = recordOf("tsn", "20261212", "B", "国内", 1, 2);
        b.pageImages = {1};
        writeSection(save.path(), "国内", b);
        EditionRecord other = recordOf("abc", "20261212", "A", "头版", 1, 1);
        other.pageImages = {1};
        other.sectionPdf = {1};
        writeSection(save.path(), "头版", other);
        archive = readSavedArchive(save.path());
    }
    ScratchFolder save{"archive-days"};
    SavedArchive archive;
};

TEST(ArchiveDays, MarksWholePartAndMissingDaysUpToToday) {
    const TwoDays days;
    const std::map<std::string, DayMark> expected = {
        {"20261210", DayMark::complete}, {"20261211", DayMark::missing}, {"20261212", DayMark::partial},
        {"20261213", DayMark::missing},  {"20261214", DayMark::missing},
    };
    EXPECT_EQ(markDays(days.archive, "20261214"), expected);
    // A clock behind the newest edition cuts nothing off; an empty archive
    // marks nothing, not even today.
    EXPECT_EQ(markDays(days.archive, "20261201").size(), 3u);
    EXPECT_TRUE(markDays(SavedArchive{}, "20261214").empty());
}

// Every page with its image is not enough: a day is complete when every
// output asked for is (its PDFs, and its texts when its run read texts).
TEST(ArchiveDays, ADayWithAnOutputMissingIsPartlySaved) {
    struct Case {
        std::set<int> images;
        std::vector<int> pdf;
        std::set<int> texts;
        OutputSet asked;
        DayMark mark;
    };
    const OutputSet plain = outputsAsked(true, false, false);
    const Case cases[] = {
        {{1, 2}, {1, 2}, {}, plain, DayMark::complete},
        {{1, 2}, {}, {}, plain, DayMark::partial},                                  // no PDF
        {{1, 2}, {1, 2}, {1}, plain, DayMark::partial},                             // its run read one text of two
        {{1, 2}, {1, 2}, {1, 2}, plain, DayMark::complete},
        {{1, 2}, {1, 2}, {}, outputsAsked(true, true, false), DayMark::partial},    // texts asked, none read
        {{1, 2}, {1, 2}, {}, outputsAsked(true, false, true), DayMark::partial},    // no whole paper's PDF
    };
    for (const Case& c : cases) {
        ScratchFolder save("archive-partial");
        EditionRecord record = recordOf("tsn", "20261210", "A", "要闻", 1, 2);
        record.pageImages = c.images;
        record.sectionPdf = c.pdf;
        record.texts = c.texts;
        writeSection(save.path(), "要闻", record);
        EXPECT_EQ(markDays(readSavedArchive(save.path()), "20261210", c.asked).at("20261210"), c.mark)
            << c.pdf.size() << " " << c.texts.size();
    }
}

// A year across a new year and a February, every other day saved: the days
// between are counted by the calendar, not by the text of the dates.
TEST(ArchiveDays, AYearOfEditionsAcrossMonthsAndAYearEnd) {
    ScratchFolder save("archive-year");
    std::size_t saved = 0;
    for (std::chrono::sys_days day = std::chrono::sys_days(std::chrono::year(2025) / 7 / 1);
         day < std::chrono::sys_days(std::chrono::year(2026) / 7 / 1); day += std::chrono::days(2)) {
        const std::chrono::year_month_day ymd(day);
        char date[16];
        std::snprintf(date, sizeof date, "%04d%02u%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        EditionRecord record = recordOf("tsn", date, "A", "要闻", 1, 1);
        record.pageImages = {1};
        record.sectionPdf = {1};
        writeSection(save.path(), std::string("要闻_") + date, record);
        ++saved;
    }
    const auto started = std::chrono::steady_clock::now();
    const std::map<std::string, DayMark> marks = markDays(readSavedArchive(save.path()), "20260630");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << saved << " editions read and marked in " << took.count() << " ms" << std::endl;
    EXPECT_EQ(marks.size(), 365u);
    EXPECT_EQ(marks.at("20251231"), DayMark::missing);
    EXPECT_EQ(marks.at("20260101"), DayMark::complete);
    EXPECT_EQ(marks.at("20260228"), DayMark::complete);
    EXPECT_EQ(marks.at("20260301"), DayMark::missing);
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const auto& m) { return m.second == DayMark::complete; }),
              static_cast<std::ptrdiff_t>(saved));
}

TEST(ArchiveDays, ADayListsItsPapersSectionsAndPages) {
    const TwoDays days;
    const fs::path& save = days.save.path();
    std::vector<std::string> labels;
    std::vector<std::optional<fs::path>> files;
    for (const DayEntry& entry : entriesOfDay(days.archive, "20261212", save)) {
        labels.push_back(entry.label);
        files.push_back(entry.file);
    }
    const std::vector<std::string> expectedLabels = {"A 头版", "A001（无文字）", "A 要闻", "A001（无文字）",
                                                     "A002（无文字）", "B 国内", "B001（无文字）", "B002（缺）"};
    ASSERT_EQ(labels, expectedLabels);
    EXPECT_EQ(files[1], save / "头版" / "1.png");
    EXPECT_EQ(files[2], save / "要闻.pdf");
    EXPECT_EQ(files[5], std::nullopt) << "section B has no PDF";
    EXPECT_EQ(files[7], std::nullopt) << "a missing page opens nothing";
    EXPECT_TRUE(entriesOfDay(days.archive, "20261211", save).empty());
}

TEST(ArchiveDays, AHitIsShownInItsSectionPdfOrElseAsItsImage) {
    const TwoDays days;
    const fs::path& save = days.save.path();
    ArchivePage inPdf{"tsn", "20261212", "A", "要闻", 2, "A002", "要闻/2.png", "要闻/2.txt"};
    const auto place = placeOfHit(days.archive, inPdf, save);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->file, save / "要闻.pdf");
    EXPECT_EQ(place->pdfPage, 1);

    ArchivePage noPdf{"tsn", "20261212", "B", "国内", 1, "B001", "国内/1.png", "国内/1.txt"};
    const auto image = placeOfHit(days.archive, noPdf, save);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->file, save / "国内" / "1.png");
    EXPECT_FALSE(image->pdfPage);
}

}  // namespace
}  // namespace pagiro::test
