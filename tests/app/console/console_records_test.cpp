// Nothing on disk is reused unless the section's record vouches for it: not a
// PDF because a file of its name exists, not a page image of another address,
// not a tile that does not decode. Each case the way a user gets there.

#include <cstdio>
#include <memory>

#include "console_fixture.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

site::SiteOptions edition(const std::string& date, std::vector<site::PageRange> pages = {{1, 1}}) {
    site::SiteOptions options = smallSite(1, std::move(pages));
    options.date = date;
    return options;
}

Outcome get(const site::SampleSite& site, const fs::path& out) {
    return runGet({"--out", out.string(), "--site", site.origin(), viewerAddress(site), site.sections()[0].name});
}

// What pdfinfo says of the PDF's pages; -1 when it cannot tell.
int pdfPages(const fs::path& pdf) {
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("pdfinfo '" + pdf.string() + "' 2>&1").c_str(), "r"),
                                                     ::pclose);
    if (!pipe) return -1;
    char line[512];
    int pages = -1;
    while (std::fgets(line, sizeof line, pipe.get())) std::sscanf(line, "Pages: %d", &pages);
    return pages;
}

// The record of the first section's folder, with one page's tile address
// changed, as a site that moved its tiles would leave it.
void changeTileAddress(const fs::path& sectionFolder, int page) {
    const fs::path record = sectionFolder / ".pagiro-edition";
    const std::vector<std::uint8_t> bytes = fileBytes(record);
    std::string text(bytes.begin(), bytes.end());
    const std::string line = "page\t" + std::to_string(page) + "\t";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at + line.size(), "/moved");
    std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
}

// Yesterday's PDF, or one of another address or fewer pages, is never said to
// be written today: it is kept aside and the PDF is made anew from today's pages.
TEST(ConsoleRecords, APdfCountsAsWrittenOnlyWhenTheRecordVouchesForIt) {
    struct Case {
        const char* what;
        std::vector<site::PageRange> before, after;
        std::string dateAfter;
        // Between the two runs, what the user (or a kill) did.
        void (*between)(const fs::path& out, const std::string& name);
        int pagesAfter;
    };
    const Case cases[] = {
        {"the folder deleted, the PDF kept, the next day", {{1, 1}}, {{1, 1}}, "20261213",
         [](const fs::path& out, const std::string& name) { fs::remove_all(out / name); }, 1},
        {"killed between moving the folder aside and its PDF", {{1, 1}}, {{1, 1}}, "20261213",
         [](const fs::path& out, const std::string& name) { fs::rename(out / name, out / (name + "_20261212")); }, 1},
        {"a page's tile address changed", {{1, 2}}, {{1, 2}}, "20261212",
         [](const fs::path& out, const std::string& name) { changeTileAddress(out / name, 1); }, 2},
        {"the section grew from 2 to 3 pages", {{1, 2}}, {{1, 3}}, "20261212",
         [](const fs::path&, const std::string&) {}, 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path out = freshFolder("case" + std::to_string(i));
        std::string name;
        std::vector<std::uint8_t> before;
        {
            const site::SampleSite first(edition("20261212", c.before));
            name = first.sections()[0].name;
            ASSERT_EQ(get(first, out).code, 0);
            before = fileBytes(out / (name + ".pdf"));
        }
        c.between(out, name);
        const site::SampleSite second(edition(c.dateAfter, c.after));
        const Outcome again = get(second, out);
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_TRUE(contains(again.out, "另一期的文件已移到一边")) << again.out;
        EXPECT_EQ(pdfPages(out / (name + ".pdf")), c.pagesAfter);
        // Kept whole, under a name of its own.
        bool kept = false;
        for (const auto& entry : fs::directory_iterator(out)) {
            kept = kept || (entry.path() != out / (name + ".pdf") && entry.path().extension() == ".pdf" &&
                            fileBytes(entry.path()) == before);
        }
        EXPECT_TRUE(kept);
        if (c.dateAfter != "20261212") {
            EXPECT_NE(fileBytes(out / (name + ".pdf")), before);
        }

        // Asked once more: now the record vouches for it, and nothing moves.
        const Outcome third = get(second, out);
        EXPECT_EQ(third.code, 0);
        EXPECT_FALSE(contains(third.out, "另一期的文件已移到一边")) << third.out;
    }
}

// A kill during the first write of a record leaves only its empty ".tmp":
// that is no edition, and nothing is moved aside for it. A file where the
// section folder belongs is moved aside however small, and the section saved.
TEST(ConsoleRecords, WhatAKilledRunOrAStrayFileLeftDoesNotBlockTheSection) {
    const site::SampleSite site(edition("20261212"));
    const std::string name = site.sections()[0].name;
    {
        const fs::path out = freshFolder("killed");
        fs::create_directories(out / name);
        std::ofstream(out / name / ".pagiro-edition.tmp").flush();
        const Outcome run = get(site, out);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_FALSE(contains(run.out, "移到一边")) << run.out;
        EXPECT_FALSE(fs::exists(out / (name + "_旧")));
        EXPECT_TRUE(fs::exists(out / (name + ".pdf")));
    }
    {
        const fs::path out = freshFolder("empty file");
        std::ofstream(out / name).flush();
        const Outcome run = get(site, out);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(fs::is_regular_file(out / (name + "_旧")));
        EXPECT_TRUE(fs::exists(out / (name + ".pdf")));
    }
}

// A tile whose head and tail look right but whose middle is damaged is found
// when its page is stitched: set aside, fetched again, and the page made.
TEST(ConsoleRecords, ATileThatDoesNotDecodeIsSetAsideAndFetchedAgain) {
    const site::SampleSite site(edition("20261212"));
    const site::SiteSection& section = site.sections()[0];
    const fs::path out = freshFolder("out");
    ASSERT_EQ(get(site, out).code, 0);

    const fs::path tile = out / section.name / "1" / "0-0.png";
    std::vector<std::uint8_t> bytes = fileBytes(tile);
    ASSERT_GT(bytes.size(), 400u);
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] ^= 0x5a;
    std::ofstream(tile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::remove(out / section.name / "1.png");  // the page is made again, from its tiles
    fs::remove(out / (section.name + ".pdf"));

    const Outcome again = get(site, out);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_TRUE(contains(again.err, "文件损坏，重新下载")) << again.err;
    EXPECT_EQ(fileBytes(tile), site.tileBytes(site::pageCode(section, 1), 1));
    EXPECT_EQ(fileBytes(out / section.name / "1" / "0-0_旧.png"), bytes);
    EXPECT_TRUE(fs::exists(out / section.name / "1.png"));
    EXPECT_EQ(pdfPages(out / (section.name + ".pdf")), 1);
}

}  // namespace
}  // namespace pagiro::test
