// The words of every page, as a user of pagiro-get gets them from the sample
// site's pages of Chinese text, read by the real recognising program: a run
// killed before its pages were read leaves them for the next run, which reads
// only those; every block a page prints across is in its text file; the PDFs
// hold the words with no space between two Chinese characters that the pages
// do not print, and a search finds a word of page 3 and names that page.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "base/text.h"
#include "batch/edition_record.h"
#include "console_fixture.h"
#include "get_process.h"
#include "tests/support/text_match.h"
#include "tools/sample-site/page_text.h"
#include "tools/sample-site/tile_geometry.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool haveChineseData() {
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    const fs::path folder = prefix && *prefix ? prefix : "/usr/share/tesseract-ocr/5/tessdata";
    return fs::exists(folder / "chi_sim.traineddata");
}

std::string commandOutput(const std::string& command) {
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    if (!pipe) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
    return text;
}

bool isChinese(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }


// Places where a space stands between two Chinese characters that the pages
// do not print: printed holds their text, where a few names are set apart
// ("王晓明 李文华"); a space counts as printed when one of its two characters
// stands beside a space there (the other may be misread).
std::size_t spacesNotPrinted(const std::string& text, const std::string& printed) {
    const std::u32string all = characters(text);
    std::size_t found = 0;
    for (std::size_t i = 1; i + 1 < all.size(); ++i) {
        if (all[i] != U' ' || !isChinese(all[i - 1]) || !isChinese(all[i + 1])) continue;
        found += !contains(printed, utf8Of(all[i - 1]) + " ") && !contains(printed, " " + utf8Of(all[i + 1]));
    }
    return found;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A word of two Chinese characters that page 3 prints in its body and no
// other page of the section prints anywhere, as the recogniser read it.
std::optional<std::string> wordOnlyOnPageThree(const site::SiteOptions& options, const site::SiteSection& section,
                                               const std::string& recognised) {
    const site::TileSize size = site::pageSize(options.tileKb);
    std::string elsewhere;
    for (int page = section.firstPage; page <= section.lastPage; ++page) {
        if (page != 3) elsewhere += site::pageText({section.code, page, options.date}, size).readingText();
    }
    for (const site::TextBlock& block : site::pageText({section.code, 3, options.date}, size).blocks) {
        if (block.kind != site::BlockKind::body) continue;
        const std::u32string body = characters(block.text);
        // Read with a character on either side as printed: a word where the
        // recogniser lost a neighbour may stand apart in the PDF's lines.
        for (std::size_t i = 1; i + 2 < body.size(); ++i) {
            if (!std::all_of(&body[i - 1], &body[i + 3], isChinese)) continue;
            const std::string word = utf8Of(body[i]) + utf8Of(body[i + 1]);
            const std::string around = utf8Of(body[i - 1]) + word + utf8Of(body[i + 2]);
            if (!contains(elsewhere, word) && contains(recognised, around)) return word;
        }
    }
    return std::nullopt;
}

TEST(ConsoleText, AKilledRunsPagesAreReadNextAndAWordOfPageThreeFindsThatPage) {
    if (!haveChineseData()) GTEST_SKIP() << "tesseract-ocr-chi-sim is not installed";
    const site::SiteOptions options = smallSite(1, {{1, 3}});
    site::SampleSite site(options);
    const site::SiteSection section = site.sections()[0];
    const auto folder = freshFolder("run");
    const fs::path out = folder / "out";
    const fs::path pages = out / section.name;
    const std::vector<std::string> args = {"--site", site.origin(), "--out", out.string(), "--all",
                                           viewerAddress(site)};

    // Killed once the last page image is there: its text, at least, is not.
    {
        Process get(args, folder);
        ASSERT_TRUE(get.spawned());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::exists(pages / "3.png") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(fs::exists(pages / "3.png")) << get.err();
        get.signal(SIGKILL);
        EXPECT_EQ(get.exitCode(), 1000 + SIGKILL);
    }
    ASSERT_FALSE(fs::exists(pages / "3.txt"));
    // The texts the record vouches for: a text file it does not (killed
    // between the two) is read again, as it should be.
    std::map<int, fs::file_time_type> readBefore;
    const std::optional<EditionRecord> record = readEditionRecord(pages / ".pagiro-edition");
    ASSERT_TRUE(record);
    for (const int page : record->texts) readBefore[page] = fs::last_write_time(pages / (std::to_string(page) + ".txt"));
    std::size_t tilesAsked = 0;
    for (int page = 1; page <= 3; ++page) tilesAsked += tileRequestsOfPage(site, section, page);

    // The next run reads the pages left unread, never one read before, and
    // fetches nothing again.
    Process again(args, folder);
    ASSERT_EQ(again.exitCode(120s), 0) << again.out() << again.err();
    std::size_t tilesAskedAfter = 0;
    for (int page = 1; page <= 3; ++page) tilesAskedAfter += tileRequestsOfPage(site, section, page);
    EXPECT_EQ(tilesAskedAfter, tilesAsked);
    for (int page = 1; page <= 3; ++page) {
        const fs::path text = pages / (std::to_string(page) + ".txt");
        ASSERT_TRUE(fs::exists(text)) << page;
        if (readBefore.contains(page)) {
            EXPECT_EQ(fs::last_write_time(text), readBefore[page]) << page;
        }
    }

    // Every block a page prints across, the caption beside the columns and
    // the small print too, is in its text file: 90% of its characters (a
    // caption is a line or two), in order, punctuation as printed.
    const site::TileSize size = site::pageSize(options.tileKb);
    const auto withoutSpaces = [](const std::string& text) {
        std::u32string kept = characters(text);
        std::erase_if(kept, [](char32_t c) { return c == U' ' || c == U'\n' || c == U'\u3000'; });
        return kept;
    };
    for (int page = 1; page <= 3; ++page) {
        const std::u32string read = withoutSpaces(fileText(pages / (std::to_string(page) + ".txt")));
        for (const site::TextBlock& block : site::pageText({section.code, page, options.date}, size).blocks) {
            if (block.kind == site::BlockKind::vertical) continue;
            const std::u32string drawn = withoutSpaces(block.text);
            EXPECT_GE(double(charactersInOrder(drawn, read)), 0.9 * double(drawn.size()))
                << "page " << page << ", " << site::kindName(block.kind) << ": " << block.text << "\n"
                << fileText(pages / (std::to_string(page) + ".txt"));
        }
    }

    // Both PDFs carry the words where page 3 shows them, no space between two
    // Chinese characters the pages do not print.
    const std::optional<std::string> word = wordOnlyOnPageThree(options, section, fileText(pages / "3.txt"));
    ASSERT_TRUE(word) << fileText(pages / "3.txt");
    std::string printed;
    for (int page = 1; page <= 3; ++page) {
        for (const site::TextBlock& block : site::pageText({section.code, page, options.date}, size).blocks) {
            printed += block.text + "\n";
        }
    }
    for (const fs::path& pdf : {out / (section.name + ".pdf"), out / "tsn_20261212.pdf"}) {
        const std::string all = commandOutput("pdftotext -enc UTF-8 '" + pdf.string() + "' -");
        EXPECT_GT(characters(all).size(), 500u) << pdf;
        EXPECT_EQ(spacesNotPrinted(all, printed), 0u) << pdf << "\n" << all;
        const std::string pageThree = commandOutput("pdftotext -enc UTF-8 -f 3 -l 3 '" + pdf.string() + "' -");
        EXPECT_TRUE(contains(pageThree, *word)) << *word << "\n" << pageThree;
    }

    const Outcome found = runGet({"--out", out.string(), "--search", *word});
    EXPECT_EQ(found.code, 0) << found.err;
    ASSERT_EQ(found.outLines().size(), 1u) << found.out;
    EXPECT_TRUE(found.outLines()[0].starts_with("2026-12-12 tsn " + section.name + " " +
                                                site::pageCode(section, 3) + "："))
        << found.out;
    EXPECT_TRUE(contains(found.out, "【" + *word + "】")) << found.out;
}

}  // namespace
}  // namespace pagiro::test
