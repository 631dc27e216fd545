// A section's page text recognised as the program does it (pagiro-text in a
// child process, one thread, lowest priority) beside ocrmypdf on the same
// pages, in one run. Prints figures; asserts nothing.
//
// The sample site's pages are stitched and written as a section PDF twice:
// images only (ocrmypdf's input) and with our invisible text layer. Both
// PDFs with text are then read back the way a reader gets at them:
//   - recall and precision of the characters against what the site drew, on
//     its horizontal text (bench/text_score.h says how they are aligned);
//   - spaces between two Chinese characters in pdftotext's output, raw and laid out;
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
//   ocr 1 0        recognition alone, no download
//   ocr 1 504 keep the PDFs and pdftotext's outputs are kept, their folder printed

#include <httplib.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <unistd.h>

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
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_measure.h"
#include "bench/loopback_server.h"
#include "bench/site_tiles.h"
#include "bench/text_score.h"
#include "pages/page_image.h"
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
    std::size_t chineseSpaces = 0;     // as pdftotext lays out the page: lines side by side joined
    std::size_t chineseSpacesRaw = 0;  // in the order the PDF holds its text (pdftotext -raw)
    double added = 0;  // of the images-only PDF's size
    bool sameImages = false;
};

void readBack(Result& result, const std::vector<SitePage>& pages, const fs::path& imagesOnly, const fs::path& scratch,
              const std::string& pdftotext) {
    const fs::path tsv = scratch / (std::string(result.who) + ".tsv");
    const fs::path plain = scratch / (std::string(result.who) + ".txt");
    const fs::path raw = scratch / (std::string(result.who) + "-raw.txt");
    if (!runProgram({pdftotext, "-enc", "UTF-8", "-tsv", result.pdf.string(), tsv.string()}) ||
        !runProgram({pdftotext, "-enc", "UTF-8", result.pdf.string(), plain.string()}) ||
        !runProgram({pdftotext, "-enc", "UTF-8", "-raw", result.pdf.string(), raw.string()})) {
        throw std::runtime_error("pdftotext failed on " + result.pdf.string());
    }
    const std::vector<std::vector<ReadWord>> words =
        wordsFromTsv(readFile(tsv), pages.size(), pages.front().width, pages.front().height);
    for (std::size_t p = 0; p < pages.size(); ++p) addPage(result.score, words[p], pages[p].truth);
    result.chineseSpaces = spacesBetweenChinese(readFile(plain));
    result.chineseSpacesRaw = spacesBetweenChinese(readFile(raw));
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

void report(const std::vector<Result>& results, const std::vector<SitePage>& pages) {
    const std::size_t pageCount = pages.size();
    std::printf("\n%-12s %8s %9s %14s %14s %12s %13s %14s\n", "", "recall", "precision", "CJK spaces*",
                "text adds", "images same", "CPU s a page", "wall s a page");
    for (const Result& r : results) {
        const std::string spaces = std::to_string(r.chineseSpacesRaw) + " / " + std::to_string(r.chineseSpaces);
        std::printf("%-12s %7.1f%% %8.1f%% %14s %13.2f%% %12s %13.2f %14.2f\n", r.who, r.score.recall() * 100,
                    r.score.precision() * 100, spaces.c_str(), r.added * 100, r.sameImages ? "yes" : "NO",
                    r.cpuMs / 1e3 / static_cast<double>(pageCount), r.wallMs / 1e3 / static_cast<double>(pageCount));
    }
    std::size_t drawnSpaces = 0;
    for (const SitePage& page : pages) {
        for (const pagiro::site::TextBlock& block : page.truth.blocks) drawnSpaces += spacesBetweenChinese(block.text);
    }
    std::printf("  * spaces between two Chinese characters in pdftotext's output: in the text's own order (-raw) / as\n"
                "    pdftotext lays the page out, where lines of neighbouring columns at one height are joined by a space;\n"
                "    the pages themselves have %zu (between names in the small print)\n",
                drawnSpaces);
    std::printf("  characters: %zu drawn (horizontal text)\n", results.front().score.drawn);
    for (const Result& r : results) {
        std::printf("    %-12s %5zu read outside the vertical block, %zu of them where nothing was drawn;"
                    " %zu matched\n",
                    r.who, r.score.read, r.score.outside, r.score.matched);
    }
    std::printf("  recall with the characters where they stand on the page rather than in pdftotext's order:");
    for (const Result& r : results) std::printf(" %s %.1f%%", r.who, r.score.recallInPlace() * 100);
    std::printf("\n  recall by kind of block:");
    for (std::size_t k = 0; k < results.front().score.byKind.size(); ++k) {
        const auto kind = static_cast<pagiro::site::BlockKind>(k);
        if (kind == pagiro::site::BlockKind::vertical) continue;
        std::printf(" %s (%zu drawn)", pagiro::site::kindName(kind), results.front().score.byKind[k].drawn);
        for (const Result& r : results) {
            const Score::Kind& counts = r.score.byKind[k];
            std::printf(" %.1f%%", counts.drawn == 0 ? 0.0 : 100.0 * double(counts.matched) / double(counts.drawn));
        }
        std::printf(";");
    }
    std::printf(" (%s)\n", results.size() > 1 ? "ours, ocrmypdf's" : "ours");
    const Result& ours = results.front();
    std::printf("  targets: no space between Chinese characters, the text layer <= 2%%, the images unchanged\n");
    if (results.size() > 1) {
        const Result& peer = results[1];
        std::printf("  ratio ours / ocrmypdf: recall %.3f, precision %.3f, text layer bytes %.3f, CPU %.3f\n",
                    ours.score.recall() / peer.score.recall(), ours.score.precision() / peer.score.precision(),
                    ours.added / peer.added, ours.cpuMs / peer.cpuMs);
    }
}

// ---- the download beside recognition ----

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

// CPU seconds the whole machine spent since boot, on every core: busy, and
// of that in processes of lowered priority (the recognising child, here).
struct MachineTime {
    double busy = 0;
    double niced = 0;
};

MachineTime machineTime() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
    const auto tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {static_cast<double>(user + nice + system + irq + softirq) / tick, static_cast<double>(nice) / tick};
}

// Downloads, each timed, and the cores the machine kept busy meanwhile.
struct Downloads {
    std::vector<double> wallMs;
    double seconds = 0;
    MachineTime used;

    void add(double wall, const MachineTime& before, const MachineTime& after) {
        wallMs.push_back(wall);
        seconds += wall / 1e3;
        used.busy += after.busy - before.busy;
        used.niced += after.niced - before.niced;
    }
    void print(const char* what) const {
        std::printf("  %-36s %8.0f ms   machine busy %.2f cores, %.2f of them niced (%zu runs)\n", what,
                    median(wallMs), used.busy / seconds, used.niced / seconds, wallMs.size());
    }
};

void measureDownloadBeside(const std::vector<SitePage>& pages, int files, const fs::path& scratch) {
    const fs::path served = scratch / "www";
    if (!runProgram({engineBench.string(), "--tiles", served.string()})) throw std::runtime_error("engine_throughput");
    const LoopbackServer server([&served](httplib::Server& routes) {
        if (!routes.set_mount_point("/", served.string())) throw std::runtime_error("cannot serve " + served.string());
        // As the engine benchmark's nginx keeps them: a connection closed
        // after httplib's 5 requests would cost the engine a retry's wait.
        routes.set_keep_alive_max_count(100000);
    });
    const fs::path out = scratch / "download";
    const auto download = [&](Downloads& into) {
        fs::remove_all(out);
        fs::create_directories(out);
        const MachineTime before = machineTime();
        const auto run = runProgram({engineBench.string(), "--client", std::to_string(files),
                                     std::to_string(server.port()), out.string()});
        const MachineTime after = machineTime();
        if (!run) throw std::runtime_error("the engine's client failed");
        into.add(run->wallMs, before, after);
    };
    constexpr int runs = 11;
    Downloads warming;
    Downloads alone;
    Downloads beside;
    download(warming);  // the served files into the page cache
    for (int run = 0; run < runs; ++run) download(alone);
    {
        BackgroundRecognition recognition(pages);
        // Past the model's loading: reading pages.
        if (!recognition.waitForFirstPage(std::chrono::seconds(300))) {
            std::printf("\ndownload beside recognition: the recognition did not get going; skipped\n");
            return;
        }
        for (int run = 0; run < runs; ++run) download(beside);
    }
    // Alone again, so that a change in the machine's load shows on both sides.
    for (int run = 0; run < runs; ++run) download(alone);
    fs::remove_all(out);
    std::printf("\nthe engine benchmark's download (engine_throughput --client, %d files of 20-80 KB, 8 connections,"
                " loopback server in this process), median wall time\n",
                files);
    alone.print("alone (before and after)");
    beside.print("while pagiro-text reads pages");
    std::printf("  ratio beside / alone: %.3f (target <= 1.10)\n", median(beside.wallMs) / median(alone.wallMs));
}

}  // namespace

int main(int argc, char** argv) try {
    const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int files = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 2520) : 2520;
    const std::string pdftotext = findProgram("pdftotext");
    if (pdftotext.empty()) throw std::runtime_error("pdftotext (poppler-utils) is needed to read the PDFs back");

    std::string folderPattern = (fs::temp_directory_path() / "pagiro-ocr-XXXXXX").string();
    if (mkdtemp(folderPattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path scratch = folderPattern;
    const bool keep = argc > 3 && std::string_view(argv[3]) == "keep";
    struct RemoveAll {
        fs::path folder;
        bool keep;
        ~RemoveAll() {
            std::error_code ignored;
            if (keep) {
                std::printf("kept: %s\n", folder.c_str());
            } else {
                fs::remove_all(folder, ignored);
            }
        }
    } cleanup{scratch, keep};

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
    report(results, pages);

    if (files > 0) measureDownloadBeside(pages, files, scratch);

    std::printf("\nthe full-text index's query times (p50, p95 of 200 searches over a year of editions) and its size a "
                "page: the benchmark archive (build-bench/bench/archive; scripts/bench-ocr runs it next)\n");
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "ocr: %s\n", error.what());
    return 1;
}
