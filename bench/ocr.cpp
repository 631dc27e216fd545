// A section's page text recognised as the program does it (pagiro-text in a
// child process, one thread, lowest priority) beside ocrmypdf on the same
// pages, in one run. Prints figures; asserts nothing.
//
// The sample site's pages are stitched and written as a section PDF twice:
// images only (ocrmypdf's input) and with our invisible text layer. Both
// PDFs with text are then read back the way a reader gets at them:
//   - recall and precision of the characters against what the site drew, on
//     its horizontal text: pdftotext -tsv gives each word's box, each
//     character is placed in its word's box by its index, and the characters
//     that fall in a drawn block are aligned with that block's text by the
//     longest common subsequence, whitespace removed on both sides (so the
//     order within a block counts, the order of the blocks does not);
//     precision counts every character read outside the vertical block;
//   - spaces between two Chinese characters in pdftotext's plain output;
//   - bytes the text layer adds to the images-only PDF;
//   - whether the image streams are byte for byte those of the input;
//   - CPU a page: our child's (RUSAGE_CHILDREN around the recognition, the
//     model's loading included) and ocrmypdf's with everything it started.
// Then the engine benchmark's download (engine_throughput --client, the
// program's engine, 8 connections) from a loopback server, alone and while
// our recognition reads pages, for the wall-time ratio.
//
//   ocr            a section of 3 pages, 2,520 files for the download
//   ocr 1          another page count
//   ocr 1 504      and another file count

#include <httplib.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "bench/bench_measure.h"
#include "bench/site_tiles.h"
#include "pages/page_image.h"
#include "pages/page_text.h"
#include "pages/pdf_document.h"
#include "text/child_recogniser.h"
#include "tools/sample-site/page_text.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/tile_geometry.h"

namespace {

namespace fs = std::filesystem;
using namespace pagiro::bench;

const fs::path textProgram = PAGIRO_TEXT_PROGRAM;
const fs::path engineBench = PAGIRO_ENGINE_BENCH;

struct SitePage {
    fs::path image;
    std::string label;
    pagiro::site::PageText truth;
    int width = 0;
    int height = 0;
};

// ---- reading a PDF back ----

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct ReadWord {
    std::u32string text;  // whitespace removed
    double left = 0;      // in the page image's pixels
    double top = 0;
    double width = 0;
    double height = 0;
};

// pdftotext -tsv's words, page by page, their boxes scaled from points to
// the pixels of each page's image.
std::vector<std::vector<ReadWord>> wordsOf(const std::string& tsv, const std::vector<SitePage>& pages) {
    std::vector<std::vector<ReadWord>> words(pages.size());
    std::istringstream lines(tsv);
    std::string line;
    double scaleX = 1;
    double scaleY = 1;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        if (fields.size() < 12 || fields[0] == "level") continue;
        const int level = std::atoi(fields[0].c_str());
        const int page = std::atoi(fields[1].c_str());
        if (page < 1 || page > static_cast<int>(pages.size())) continue;
        const SitePage& sitePage = pages[static_cast<std::size_t>(page - 1)];
        const double width = std::atof(fields[8].c_str());
        const double height = std::atof(fields[9].c_str());
        if (level == 1) {
            scaleX = width > 0 ? sitePage.width / width : 1;
            scaleY = height > 0 ? sitePage.height / height : 1;
        }
        if (level != 5) continue;
        ReadWord word;
        for (const char32_t c : pagiro::characters(fields[11])) {
            if (c != U' ' && c != U'\u3000' && c != U'\t') word.text += c;
        }
        if (word.text.empty()) continue;
        word.left = std::atof(fields[6].c_str()) * scaleX;
        word.top = std::atof(fields[7].c_str()) * scaleY;
        word.width = width * scaleX;
        word.height = height * scaleY;
        words[static_cast<std::size_t>(page - 1)].push_back(std::move(word));
    }
    return words;
}

bool contains(const pagiro::site::Box& box, double x, double y) {
    return x >= box.x && x < box.right() && y >= box.y && y < box.bottom();
}

std::size_t commonSubsequence(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> previous(b.size() + 1, 0);
    std::vector<std::size_t> current(b.size() + 1, 0);
    for (const char32_t ca : a) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            current[j + 1] = ca == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

struct Score {
    std::size_t drawn = 0;    // characters of the horizontal blocks
    std::size_t read = 0;     // characters read outside the vertical block
    std::size_t matched = 0;  // aligned with the drawn ones
    double recall() const { return drawn == 0 ? 0 : static_cast<double>(matched) / static_cast<double>(drawn); }
    double precision() const { return read == 0 ? 0 : static_cast<double>(matched) / static_cast<double>(read); }
};

Score score(const std::vector<std::vector<ReadWord>>& words, const std::vector<SitePage>& pages) {
    Score total;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::vector<pagiro::site::TextBlock>& blocks = pages[p].truth.blocks;
        std::vector<std::u32string> readIn(blocks.size());
        for (const ReadWord& word : words[p]) {
            // A word taller than wide is a column read top to bottom.
            const bool column = word.height > word.width && word.text.size() > 1;
            const double step = (column ? word.height : word.width) / static_cast<double>(word.text.size());
            for (std::size_t i = 0; i < word.text.size(); ++i) {
                const double along = (static_cast<double>(i) + 0.5) * step;
                const double x = column ? word.left + word.width / 2 : word.left + along;
                const double y = column ? word.top + along : word.top + word.height / 2;
                const auto in = std::find_if(blocks.begin(), blocks.end(), [&](const pagiro::site::TextBlock& block) {
                    return contains(block.box, x, y);
                });
                if (in != blocks.end() && in->kind == pagiro::site::BlockKind::vertical) continue;
                ++total.read;
                if (in != blocks.end()) readIn[static_cast<std::size_t>(in - blocks.begin())] += word.text[i];
            }
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].kind == pagiro::site::BlockKind::vertical) continue;
            std::u32string drawn;
            for (const char32_t c : pagiro::characters(blocks[b].text)) {
                if (c != U' ' && c != U'\n' && c != U'\u3000') drawn += c;
            }
            total.drawn += drawn.size();
            total.matched += commonSubsequence(drawn, readIn[b]);
        }
    }
    return total;
}

// Places where one or more spaces stand between two Chinese characters.
std::size_t spacesBetweenChinese(const std::string& text) {
    const std::u32string chars = pagiro::characters(text);
    std::size_t count = 0;
    for (std::size_t i = 1; i + 1 < chars.size(); ++i) {
        if (chars[i] != U' ' || !pagiro::isCjk(chars[i - 1])) continue;
        std::size_t next = i;
        while (next < chars.size() && chars[next] == U' ') ++next;
        if (next < chars.size() && pagiro::isCjk(chars[next])) ++count;
        i = next - 1;
    }
    return count;
}

// The raw (still encoded) data of every image in the file, sorted: the same
// list for two files means the same images, whatever their objects' numbers.
std::vector<std::string> imageStreams(const fs::path& pdfFile) {
    QPDF pdf;
    pdf.processFile(pdfFile.c_str());
    std::vector<std::string> images;
    for (QPDFObjectHandle& object : pdf.getAllObjects()) {
        if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
        const std::shared_ptr<Buffer> data = object.getRawStreamData();
        images.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    std::sort(images.begin(), images.end());
    return images;
}

// ---- the two roads ----

struct Result {
    const char* who;
    fs::path pdf;
    double cpuMs = 0;
    double wallMs = 0;
    Score score{};
    std::size_t chineseSpaces = 0;
    double added = 0;  // of the images-only PDF's size
    bool sameImages = false;
};

void readBack(Result& result, const std::vector<SitePage>& pages, const fs::path& imagesOnly, const fs::path& scratch,
              const std::string& pdftotext) {
    const fs::path tsv = scratch / "words.tsv";
    const fs::path plain = scratch / "plain.txt";
    if (!runProgram({pdftotext, "-enc", "UTF-8", "-tsv", result.pdf.string(), tsv.string()}) ||
        !runProgram({pdftotext, "-enc", "UTF-8", result.pdf.string(), plain.string()})) {
        throw std::runtime_error("pdftotext failed on " + result.pdf.string());
    }
    result.score = score(wordsOf(readFile(tsv), pages), pages);
    result.chineseSpaces = spacesBetweenChinese(readFile(plain));
    result.added = static_cast<double>(fs::file_size(result.pdf)) / static_cast<double>(fs::file_size(imagesOnly)) - 1;
    result.sameImages = imageStreams(result.pdf) == imageStreams(imagesOnly);
}

// The document's pages recognised and laid over their images.
Result recogniseOurs(pagiro::PdfDocument document, const fs::path& out) {
    Result ours{.who = "pagiro-text", .pdf = out};
    const double cpuStart = childrenCpuMs();
    const auto wallStart = Clock::now();
    {
        pagiro::ChildRecogniser recogniser(textProgram);
        for (pagiro::PdfPage& page : document.sections.front().pages) {
            pagiro::PageText text;
            require(recogniser.recognise(page.image, text, {}), "recognise");
            page.text = std::move(text);
        }
    }  // the child ends and is waited for here: its CPU counts from now
    ours.cpuMs = childrenCpuMs() - cpuStart;
    ours.wallMs = milliseconds(Clock::now() - wallStart);
    require(pagiro::writePdf(document, out), "writePdf (with text)");
    return ours;
}

std::optional<Result> recogniseWithOcrmypdf(const fs::path& imagesOnly, const fs::path& out, const fs::path& log) {
    const std::string program = findProgram("ocrmypdf");
    if (program.empty()) {
        std::printf("ocrmypdf is not installed (Debian's ocrmypdf): ours alone\n");
        return std::nullopt;
    }
    const double cpuStart = childrenCpuMs();
    const auto run = runProgram({program, "-l", "chi_sim", "--jobs", "1", "--output-type", "pdf", imagesOnly.string(),
                                 out.string()},
                                log);
    if (!run) {
        std::printf("ocrmypdf failed: ours alone. Its words:\n%s\n", readFile(log).c_str());
        return std::nullopt;
    }
    Result peer{.who = "ocrmypdf", .pdf = out};
    peer.cpuMs = childrenCpuMs() - cpuStart;
    peer.wallMs = run->wallMs;
    return peer;
}

void report(const std::vector<Result>& results, std::size_t pageCount) {
    std::printf("\n%-12s %8s %9s %14s %14s %12s %13s %14s\n", "", "recall", "precision", "spaces 中 中",
                "text adds", "images same", "CPU s a page", "wall s a page");
    for (const Result& r : results) {
        std::printf("%-12s %7.1f%% %8.1f%% %12zu %13.2f%% %12s %13.2f %14.2f\n", r.who, r.score.recall() * 100,
                    r.score.precision() * 100, r.chineseSpaces, r.added * 100, r.sameImages ? "yes" : "NO",
                    r.cpuMs / 1e3 / static_cast<double>(pageCount), r.wallMs / 1e3 / static_cast<double>(pageCount));
    }
    const Result& ours = results.front();
    std::printf("  characters: %zu drawn (horizontal text), %zu read by us, %zu matched\n", ours.score.drawn,
                ours.score.read, ours.score.matched);
    std::printf("  targets: no space between Chinese characters, the text layer <= 2%%, the images unchanged\n");
    if (results.size() > 1) {
        const Result& peer = results[1];
        std::printf("  ratio ours / ocrmypdf: recall %.3f, precision %.3f, text layer bytes %.3f, CPU %.3f\n",
                    ours.score.recall() / peer.score.recall(), ours.score.precision() / peer.score.precision(),
                    ours.added / peer.added, ours.cpuMs / peer.cpuMs);
    }
}

// ---- the download beside recognition ----

// Serves a folder on a loopback port of its own, from its own threads.
class FolderServer {
public:
    explicit FolderServer(const fs::path& folder) {
        if (!server_.set_mount_point("/", folder.string())) throw std::runtime_error("cannot serve " + folder.string());
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FolderServer() {
        server_.stop();
        thread_.join();
    }
    FolderServer(const FolderServer&) = delete;
    FolderServer& operator=(const FolderServer&) = delete;
    int port() const { return port_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Reads the pages over and over in its child, as the program does, until
// destroyed; the first page read says it is under way.
class BackgroundRecognition {
public:
    explicit BackgroundRecognition(const std::vector<SitePage>& pages)
        : thread_([this, &pages](std::stop_token stop) { run(pages, stop); }) {}

    bool waitForFirstPage(std::chrono::seconds deadline) {
        std::unique_lock lock(mutex_);
        return read_.wait_for(lock, deadline, [this] { return pagesRead_ > 0 || failed_; }) && !failed_;
    }
    int pagesRead() {
        const std::lock_guard lock(mutex_);
        return pagesRead_;
    }

private:
    void run(const std::vector<SitePage>& pages, std::stop_token stop) {
        pagiro::ChildRecogniser recogniser(textProgram);
        for (std::size_t next = 0; !stop.stop_requested(); next = (next + 1) % pages.size()) {
            pagiro::PageText text;
            const bool failed = recogniser.recognise(pages[next].image, text, stop).has_value();
            {
                const std::lock_guard lock(mutex_);
                if (failed && !stop.stop_requested()) failed_ = true;
                if (!failed) ++pagesRead_;
            }
            read_.notify_all();
            if (failed) return;
        }
    }

    std::mutex mutex_;
    std::condition_variable read_;
    int pagesRead_ = 0;
    bool failed_ = false;
    std::jthread thread_;  // last: stopped and joined before the rest goes
};

void measureDownloadBeside(const std::vector<SitePage>& pages, int files, const fs::path& scratch) {
    const fs::path served = scratch / "www";
    if (!runProgram({engineBench.string(), "--tiles", served.string()})) throw std::runtime_error("engine_throughput");
    const FolderServer server(served);
    const fs::path out = scratch / "download";
    const auto download = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        const auto run = runProgram({engineBench.string(), "--client", std::to_string(files),
                                     std::to_string(server.port()), out.string()});
        if (!run) throw std::runtime_error("the engine's client failed");
        return run->wallMs;
    };
    constexpr int runs = 3;
    std::vector<double> alone;
    std::vector<double> beside;
    download();  // warms the server's files and the connections' code paths
    for (int run = 0; run < runs; ++run) alone.push_back(download());
    int pagesRead = 0;
    {
        BackgroundRecognition recognition(pages);
        if (!recognition.waitForFirstPage(std::chrono::seconds(300))) {
            std::printf("\ndownload beside recognition: the recognition did not get going; skipped\n");
            return;
        }
        const int before = recognition.pagesRead();
        for (int run = 0; run < runs; ++run) beside.push_back(download());
        pagesRead = recognition.pagesRead() - before;
    }
    // Alone again, so that a change in the machine's load shows on both sides.
    for (int run = 0; run < runs; ++run) alone.push_back(download());
    fs::remove_all(out);
    std::printf("\nthe engine benchmark's download (engine_throughput --client, %d files of 20-80 KB, 8 connections,"
                " loopback), median wall time\n",
                files);
    std::printf("  alone (%zu runs, before and after)      %8.0f ms\n", alone.size(), median(alone));
    std::printf("  while pagiro-text reads pages (%d runs) %8.0f ms   (%d pages finished meanwhile)\n", runs,
                median(beside), pagesRead);
    std::printf("  ratio beside / alone: %.3f (target <= 1.10)\n", median(beside) / median(alone));
}

}  // namespace

int main(int argc, char** argv) try {
    const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int files = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 2520) : 2520;
    const std::string pdftotext = findProgram("pdftotext");
    if (pdftotext.empty()) throw std::runtime_error("pdftotext (poppler-utils) is needed to read the PDFs back");

    std::string folderPattern = (fs::temp_directory_path() / "pagiro-ocr-XXXXXX").string();
    if (mkdtemp(folderPattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path scratch = folderPattern;
    struct RemoveAll {
        fs::path folder;
        ~RemoveAll() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{scratch};

    pagiro::site::SiteOptions options;
    options.logRequests = false;
    const pagiro::site::SampleSite site(options);
    if (!site.running()) throw std::runtime_error("the sample site: " + site.failure());
    // The longest section, its first pages.
    const auto& sections = site.sections();
    const pagiro::site::SiteSection& section = *std::max_element(
        sections.begin(), sections.end(), [](const auto& a, const auto& b) {
            return a.lastPage - a.firstPage < b.lastPage - b.firstPage;
        });
    const int pageCount = std::min(wanted, section.lastPage - section.firstPage + 1);
    const pagiro::site::TileSize size = pagiro::site::pageSize(options.tileKb);

    std::vector<SitePage> pages;
    pagiro::PdfDocument imagesOnly{"样报", {}, "Pagiro", {{section.name, {}}}};
    for (int page = section.firstPage; page < section.firstPage + pageCount; ++page) {
        const std::string code = pagiro::site::pageCode(section, page);
        const fs::path tiles = scratch / code;
        writeSiteTiles(site, section, page, tiles);
        const fs::path image = scratch / (code + ".png");
        require(pagiro::assemblePage(gridIn(tiles), image), "assemblePage");
        fs::remove_all(tiles);
        pages.push_back({image, code, pagiro::site::pageText({section.code, page, site.edition().date()}, size),
                         size.width, size.height});
        imagesOnly.sections.front().pages.push_back({image, code, std::nullopt});
    }
    if (pages.front().truth.blocks.empty()) throw std::runtime_error("the sample pages have no text (fonts missing)");
    const fs::path imagesOnlyPdf = scratch / "images-only.pdf";
    require(pagiro::writePdf(imagesOnly, imagesOnlyPdf), "writePdf (images only)");
    std::printf("section %s (%s), %d pages of %d x %d, stitched from the sample site; images-only PDF %.0f KB\n",
                section.name.c_str(), section.code.c_str(), pageCount, size.width, size.height,
                kb(fs::file_size(imagesOnlyPdf)));

    std::vector<Result> results;
    results.push_back(recogniseOurs(imagesOnly, scratch / "ours.pdf"));
    if (auto peer = recogniseWithOcrmypdf(imagesOnlyPdf, scratch / "ocrmypdf.pdf", scratch / "ocrmypdf.log")) {
        results.push_back(std::move(*peer));
    }
    for (Result& result : results) readBack(result, pages, imagesOnlyPdf, scratch, pdftotext);
    report(results, pages.size());

    measureDownloadBeside(pages, files, scratch);

    std::printf("\nthe full-text index's query times (p50, p95 of 200 searches over a year of editions) and its size a "
                "page: the benchmark archive (build-bench/bench/archive; scripts/bench-ocr runs it next)\n");
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "ocr: %s\n", error.what());
    return 1;
}
