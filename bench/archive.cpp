// What a user waits for in an archive of 1 and 10 paper-years (4,380 pages a
// year, texts with a newspaper's character frequencies): pagiro-get --search
// and --archive as whole processes, side by side with rg -l and grep -rl over
// the same text files; the window's search (the archive worker's path: one
// database kept open, a page of hits at a time); making the database anew
// (--reindex); adding one new edition as a run does; bytes a page; peak
// memory. Prints figures; asserts nothing. The save folders are kept under
// the temporary folder between runs: made once, measured many times.
//
//   archive [PAPER_YEARS...]      (default: 1 10)

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_index.h"
#include "newspaper_text.h"
#include "timing.h"
#include "year_of_editions.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using pagiro::bench::Clock;
using pagiro::bench::millisecondsSince;

struct Run {
    double wallMs = 0;
    long peakKb = 0;
    int exit = -1;
};

// A program run to its end, its output thrown away.
Run runProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.wallMs = millisecondsSince(start);
    run.peakKb = usage.ru_maxrss;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

struct Times {
    std::vector<double> wall;
    long peakKb = 0;
    void add(const Run& run) {
        wall.push_back(run.wallMs);
        peakKb = std::max(peakKb, run.peakKb);
    }
    std::string text() const {
        char line[160];
        std::snprintf(line, sizeof line, "p50 %7.1f ms  p95 %7.1f ms  max %7.1f ms  peak %6.1f MB", percentile(wall, 0.5),
                      percentile(wall, 0.95), percentile(wall, 1.0), static_cast<double>(peakKb) / 1024);
        return line;
    }
};

// The edition of a day (4 sections of 3 pages), as a run leaves it.
void writeEdition(const fs::path& save, int day, const pagiro::bench::NewspaperText& text, std::mt19937& random) {
    using namespace pagiro::bench;
    for (int s = 0; s < sectionsPerEdition; ++s) {
        const std::string code(1, static_cast<char>('A' + s));
        pagiro::EditionRecord record = pagiro::test::recordOf("tsn", dateOf(day), code, "版" + code, 1, pagesPerSection);
        std::map<int, std::string> texts;
        for (int page = 1; page <= pagesPerSection; ++page) {
            record.pageImages.insert(page);
            record.texts.insert(page);
            texts[page] = text.page(random);
        }
        record.sectionPdf = {1, 2, 3};
        pagiro::test::writeSection(save, sectionFolder(save, day, s).filename().string(), record, texts, "png");
    }
}

std::uintmax_t textBytes(const fs::path& save) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(save)) {
        if (entry.path().extension() == ".txt") bytes += entry.file_size();
    }
    return bytes;
}

void measure(int years, const std::string& pagiroGet, const pagiro::bench::NewspaperText& text) {
    const int days = 365 * years;
    const int pages = days * pagiro::bench::sectionsPerEdition * pagiro::bench::pagesPerSection;
    const fs::path save = fs::temp_directory_path() / ("pagiro-bench-archive-" + std::to_string(years) + "y");
    const fs::path made = save / ".made";
    std::mt19937 random(20261212 + years);
    if (!fs::exists(made)) {
        fs::remove_all(save);
        fs::create_directories(save);
        const auto start = Clock::now();
        for (int day = 0; day < days; ++day) writeEdition(save, day, text, random);
        std::ofstream(made) << "made\n";
        std::printf("[%d paper-years] save folder made: %.0f s\n", years, millisecondsSince(start) / 1000);
    }
    const std::string out = "--out=" + save.string();
    std::printf("\n[%d paper-years: %d pages, %.1f KB of text a page; machine shared with other builds]\n", years,
                pages, static_cast<double>(textBytes(save)) / 1024 / pages);

    const Run build = runProcess({pagiroGet, out, "--reindex"});
    const fs::path database = save / pagiro::archiveIndexName;
    std::printf("made anew (pagiro-get --reindex): %.1f s, peak %.1f MB, exit %d; database %.1f MB, %.1f KB a page\n",
                build.wallMs / 1000, static_cast<double>(build.peakKb) / 1024, build.exit,
                static_cast<double>(fs::file_size(database)) / 1e6,
                static_cast<double>(fs::file_size(database)) / 1024 / pages);

    // Words cut from the articles: common ones hit most pages, rare ones few.
    std::vector<std::string> words;
    for (int i = 0; i < 40; ++i) words.push_back(text.word(random));
    Times search;
    for (const std::string& word : words) search.add(runProcess({pagiroGet, out, "--limit=20", "--search", word}));
    Times rg;
    Times grep;
    for (std::size_t i = 0; i < words.size(); i += 4) {
        rg.add(runProcess({"rg", "-l", "--fixed-strings", words[i], save.string()}));
        grep.add(runProcess({"grep", "-rlF", "--include=*.txt", words[i], save.string()}));
    }
    std::printf("pagiro-get --search (20 hits), 40 words: %s\n", search.text().c_str());
    std::printf("rg -l, 10 of the words:                  %s  (%.1fx pagiro's p50)\n", rg.text().c_str(),
                percentile(rg.wall, 0.5) / percentile(search.wall, 0.5));
    std::printf("grep -rl, 10 of the words:               %s  (%.1fx pagiro's p50)\n", grep.text().c_str(),
                percentile(grep.wall, 0.5) / percentile(search.wall, 0.5));

    Times archive;
    for (int i = 0; i < 10; ++i) archive.add(runProcess({pagiroGet, out, "--archive"}));
    std::printf("pagiro-get --archive, 10 runs:           %s\n", archive.text().c_str());

    // The window's path: the archive worker keeps the database open.
    std::unique_ptr<pagiro::ArchiveIndex> index;
    pagiro::IndexOpening opening;
    if (const auto failure = pagiro::ArchiveIndex::open(save, index, opening)) {
        std::printf("open: %s\n", pagiro::describe(*failure).c_str());
        return;
    }
    std::vector<double> window;
    std::vector<pagiro::SearchHit> hits;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        index->search(words[static_cast<std::size_t>(i) % words.size()], 0, 51, hits, opening);
        window.push_back(millisecondsSince(start));
    }
    std::printf("window's search (database kept open, 50 hits), 200: p50 %.2f ms  p95 %.2f ms  max %.2f ms\n",
                percentile(window, 0.5), percentile(window, 0.95), percentile(window, 1.0));
    pagiro::SavedArchive shown;
    const auto catalogueStart = Clock::now();
    index->catalogue(shown, opening);
    std::printf("window's calendar (catalogue read, database kept open): %.1f ms, %zu editions\n",
                millisecondsSince(catalogueStart), shown.editions.size());

    // A new day's edition, told section by section as a run tells it.
    const int day = days + static_cast<int>(Clock::now().time_since_epoch().count() % 1000);
    writeEdition(save, day, text, random);
    const auto start = Clock::now();
    for (int s = 0; s < pagiro::bench::sectionsPerEdition; ++s) {
        index->sectionWritten(pagiro::bench::sectionFolder(save, day, s), opening);
    }
    std::printf("one new edition (12 pages) added: %.1f ms\n", millisecondsSince(start));
    for (int s = 0; s < pagiro::bench::sectionsPerEdition; ++s) fs::remove_all(pagiro::bench::sectionFolder(save, day, s));
    for (int s = 0; s < pagiro::bench::sectionsPerEdition; ++s) fs::remove(fs::path(pagiro::bench::sectionFolder(save, day, s)) += ".pdf");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> years;
    for (int i = 1; i < argc; ++i) years.push_back(std::atoi(argv[i]));
    if (years.empty()) years = {1, 10};
    const pagiro::bench::NewspaperText text;
    for (const int count : years) measure(count, PAGIRO_GET_PROGRAM, text);
    return 0;
}
