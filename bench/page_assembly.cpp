// Stitching a page and writing a section's PDF beside the download of the
// tiles and beside the tools a user would pick instead, in the same run.
//
// Each round fetches a page's 42 tiles from a loopback server with libcurl
// (one multi handle, 8 connections, kept alive, each tile to its own file, as
// the engine does), then assemblePage stitches the same files; the medians of
// wall time and of CPU time are compared (the download's: this thread, the
// client; the stitching's: the whole process, as it decodes on a second
// thread, while the loopback server is idle). Then `vips arrayjoin`
// and ImageMagick's `montage -mode concatenate -tile 7x6` stitch the same
// tiles (their CPU is the child process's), and cairo's PNG encoder, which
// wrote the page image before, encodes the same pixels, for its size.
//
// Two sets of tiles, served side by side:
//   site   the sample site's tiles (what the program downloads): 256 x 256
//          tiles of a few colours on noise paper, the edge tiles smaller.
//   photo  a second kind of page at the same 40 KB a tile: small text and a
//          grainy photo in every tile, drawn here: hundreds of colours.
// The download's CPU is the client's (this thread); the loopback server's is
// printed beside it, not counted.
//
// Before the rounds: the 40 pages of the sample edition stitched one after
// the other (peak memory stays flat), their PDF beside img2pdf's on the same
// page images, the whole paper's PDF with bookmarks and labels beside its
// section PDFs joined by qpdf and pdfunite, and the peak memory of stitching a page of 1280 x 1280 tiles
// (the sample site's --tile-kb 1000). A peer that is not installed is
// skipped with a line that says so (scripts/setup installs them).
//
//   page_assembly            15 rounds
//   page_assembly 40         other round counts
//   page_assembly 1 quick    no edition, PDF or memory part (for a profiler)

#include <cairo.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <httplib.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "bench/bench_measure.h"
#include "bench/loopback_server.h"
#include "bench/site_tiles.h"
#include "pages/decoded_png.h"
#include "pages/page_image.h"
#include "pages/pdf_document.h"
#include "pages/png_chunks.h"
#include "pages/cairo_handles.h"
#include "tools/sample-site/edition.h"
#include "tools/sample-site/sample_site.h"

namespace {

namespace fs = std::filesystem;
using namespace pagiro::bench;
constexpr int rows = pagiro::tileRows;
constexpr int columns = pagiro::tileColumns;
using pagiro::tilesPerPage;
using pagiro::CairoContext;
using pagiro::CairoSurface;

// ---- photo tiles ----

constexpr int photoTileWidth = 260;
constexpr int photoTileHeight = 330;

cairo_status_t appendTo(void* bytes, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(bytes)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// A piece of a newspaper page: two columns of small text, a rule between
// them, and a photo of smooth shades with grain, different in every tile.
// The edge tiles are narrower and shorter, as the site's are. With 7 px text
// and this size, cairo's PNG comes to about 40 KB.
std::string paintPhotoTile(int row, int column) {
    const int width = column == columns - 1 ? photoTileWidth * 3 / 5 : photoTileWidth;
    const int height = row == rows - 1 ? photoTileHeight / 2 : photoTileHeight;
    const int index = row * columns + column;
    std::mt19937 random(static_cast<unsigned>(index) + 7);
    const CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)};
    const CairoContext cr{cairo_create(surface.get())};
    cairo_set_source_rgb(cr.get(), 0.96, 0.95, 0.91);
    cairo_paint(cr.get());

    const int photoLeft = index % 2 == 0 ? width / 2 - 4 : 4;
    const int photoTop = height / 3;
    cairo_surface_flush(surface.get());
    unsigned char* const data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = photoTop; y < std::min(height, photoTop + height / 3); ++y) {
        auto* const line = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = photoLeft; x < std::min(width, photoLeft + width / 2); ++x) {
            int shade = static_cast<int>(120 + 80 * std::sin(x * 0.05 + index) * std::cos(y * 0.04)) +
                        static_cast<int>(random() % 160);
            shade = std::clamp(shade, 0, 255) & 0xf8;
            const auto value = static_cast<std::uint32_t>(shade);
            line[x] = 0xff000000u | value << 16 | value << 8 | (value * 7 / 8);
        }
    }
    cairo_surface_mark_dirty(surface.get());

    static const char* const words[] = {"the",   "edition", "page",   "section", "news", "city",  "report",
                                        "market", "weather", "sport",  "council", "river", "bridge", "school",
                                        "2024",  "said",    "on",     "a",       "of",   "in"};
    const double fontSize = 7;
    cairo_set_source_rgb(cr.get(), 0.1, 0.1, 0.12);
    cairo_select_font_face(cr.get(), "serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), fontSize);
    const int columnWidth = width / 2;
    const int photoColumn = index % 2 == 0 ? 1 : 0;
    for (int textColumn = 0; textColumn < 2; ++textColumn) {
        for (double y = fontSize + 2; y < height; y += fontSize * 1.25) {
            if (textColumn == photoColumn && y > photoTop && y < photoTop + height / 3 + fontSize) continue;
            std::string text;
            while (static_cast<double>(text.size()) < columnWidth / (fontSize * 0.5)) {
                text += words[random() % std::size(words)];
                text += ' ';
            }
            cairo_save(cr.get());
            cairo_rectangle(cr.get(), textColumn * columnWidth + 3, 0, columnWidth - 6, height);
            cairo_clip(cr.get());
            cairo_move_to(cr.get(), textColumn * columnWidth + 3, y);
            cairo_show_text(cr.get(), text.c_str());
            cairo_restore(cr.get());
        }
    }
    cairo_set_line_width(cr.get(), 1);
    cairo_move_to(cr.get(), columnWidth + 0.5, 0);
    cairo_line_to(cr.get(), columnWidth + 0.5, height);
    cairo_stroke(cr.get());

    std::string png;
    if (cairo_surface_write_to_png_stream(surface.get(), appendTo, &png) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot paint a tile");
    }
    return png;
}

// Serves the photo tiles as /tiles/<row>-<column>.png.
void servePhotos(httplib::Server& server, const std::unordered_map<std::string, std::string>& tiles) {
    server.Get(R"(/tiles/(\d-\d\.png))", [&tiles](const httplib::Request& request, httplib::Response& response) {
        const auto tile = tiles.find(request.matches[1].str());
        if (tile == tiles.end()) {
            response.status = 404;
            return;
        }
        response.set_content(tile->second, "image/png");
    });
}

// ---- the download: libcurl multi, 8 connections ----

struct MultiRelease {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct EasyRelease {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) == count ? size * count : 0;
}

class TileFetcher {
public:
    TileFetcher() : multi_(curl_multi_init()) {
        curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 8L);
        curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, 8L);
    }

    // urls[i] is tile i + 1, saved as its "<row>-<column>.png" in folder;
    // false when one failed. The files are closed when it returns.
    bool fetchPage(const std::vector<std::string>& urls, const fs::path& folder) {
        struct Transfer {
            std::unique_ptr<CURL, EasyRelease> easy;
            std::unique_ptr<std::FILE, FileClose> file;
        };
        std::vector<Transfer> transfers;
        for (int tile = 1; tile <= tilesPerPage; ++tile) {
            const fs::path file = folder / tileName(tile);
            Transfer transfer{std::unique_ptr<CURL, EasyRelease>(curl_easy_init()),
                              std::unique_ptr<std::FILE, FileClose>(std::fopen(file.c_str(), "wb"))};
            if (!transfer.easy || !transfer.file) return false;
            curl_easy_setopt(transfer.easy.get(), CURLOPT_URL, urls[static_cast<std::size_t>(tile - 1)].c_str());
            curl_easy_setopt(transfer.easy.get(), CURLOPT_WRITEFUNCTION, writeToFile);
            curl_easy_setopt(transfer.easy.get(), CURLOPT_WRITEDATA, transfer.file.get());
            curl_easy_setopt(transfer.easy.get(), CURLOPT_PIPEWAIT, 0L);
            transfers.push_back(std::move(transfer));
        }
        for (Transfer& transfer : transfers) curl_multi_add_handle(multi_.get(), transfer.easy.get());
        bool allFine = true;
        int running = 1;
        while (running > 0) {
            if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
                allFine = false;
                break;
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
                long status = 0;
                curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
                if (message->msg == CURLMSG_DONE && (message->data.result != CURLE_OK || status != 200)) {
                    allFine = false;
                }
            }
            if (running > 0) curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
        }
        for (Transfer& transfer : transfers) curl_multi_remove_handle(multi_.get(), transfer.easy.get());
        return allFine;
    }

private:
    std::unique_ptr<CURLM, MultiRelease> multi_;
};

// ---- memory ----

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Starts the peak (VmHWM) anew from the current resident size.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// "1716 x 1430, palette of 4 bits, 698 KB"
std::string describePng(const fs::path& png) {
    pagiro::PngChunks chunks;
    if (pagiro::readPngChunks(png, chunks)) return "unreadable";
    static const char* const forms[] = {"grey", "?", "RGB", "palette", "grey+alpha", "?", "RGBA"};
    char text[160];
    std::snprintf(text, sizeof text, "%u x %u, %s of %d bits, %.0f KB", chunks.width, chunks.height,
                  forms[std::clamp(chunks.colourType, 0, 6)], chunks.bitDepth, kb(fs::file_size(png)));
    return text;
}

// ---- the peers: other programs, run as a user would ----

struct Peer {
    const char* label;
    const char* program;
    const char* package;
    std::string path;  // empty: not installed
};

// The median of runs of a peer, or nothing (with a line saying why) when it
// is not installed or failed.
std::optional<Cost> runPeer(const Peer& peer, const std::vector<std::string>& arguments, int runs) {
    if (peer.path.empty()) {
        std::printf("  %-22s not installed (Debian's %s): skipped\n", peer.label, peer.package);
        return std::nullopt;
    }
    std::vector<Cost> costs;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::string> argv{peer.path};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto cost = runProgram(argv);
        if (!cost) {
            std::printf("  %-22s failed: skipped\n", peer.label);
            return std::nullopt;
        }
        costs.push_back(*cost);
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const Cost& cost : costs) {
        wall.push_back(cost.wallMs);
        cpu.push_back(cost.cpuMs);
    }
    return Cost{median(wall), median(cpu), median(cpu)};
}

Peer vips{"vips arrayjoin", "vips", "libvips-tools", {}};
Peer montage{"montage", "montage", "imagemagick", {}};
Peer img2pdf{"img2pdf", "img2pdf", "img2pdf", {}};
Peer qpdfPages{"qpdf --pages", "qpdf", "qpdf", {}};
Peer pdfunite{"pdfunite", "pdfunite", "poppler-utils", {}};

std::vector<std::string> tileFiles(const fs::path& folder) {
    std::vector<std::string> files;
    for (const fs::path& tile : gridIn(folder).tiles) files.push_back(tile.string());
    return files;
}

std::optional<Cost> stitchWithVips(const fs::path& folder, const fs::path& out, int runs) {
    std::string list;
    for (const std::string& file : tileFiles(folder)) list += (list.empty() ? "" : " ") + file;
    return runPeer(vips, {"arrayjoin", list, out.string(), "--across", std::to_string(columns)}, runs);
}

std::optional<Cost> stitchWithMontage(const fs::path& folder, const fs::path& out, int runs) {
    std::vector<std::string> arguments = tileFiles(folder);
    for (const char* argument : {"-mode", "concatenate", "-tile", "7x6"}) arguments.emplace_back(argument);
    arguments.push_back(out.string());
    return runPeer(montage, arguments, runs);
}

// cairo's PNG encoder, which wrote the page image before: its CPU and size
// on the same pixels (opaque pages only).
std::optional<std::pair<double, std::size_t>> encodeWithCairo(const fs::path& page) {
    const pagiro::DecodedPng decoded = pagiro::decodePng(page);
    if (decoded.failure) return std::nullopt;
    const CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, decoded.width, decoded.height)};
    cairo_surface_flush(surface.get());
    unsigned char* const data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < decoded.height; ++y) {
        auto* const line = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < decoded.width; ++x) {
            const std::uint8_t* const pixel = decoded.rgba.data() + (std::size_t(y) * decoded.width + x) * 4;
            line[x] = std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[2];
        }
    }
    cairo_surface_mark_dirty(surface.get());
    std::string png;
    const double cpu = measure([&] { cairo_surface_write_to_png_stream(surface.get(), appendTo, &png); }).cpuMs;
    return std::pair{cpu, png.size()};
}

// ---- the edition: 40 pages, their PDF ----

// The edition's first count pages as one document: a section for each of
// the site's, its name the bookmark, the page codes the labels.
pagiro::PdfDocument editionDocument(const pagiro::site::SampleSite& site, const std::vector<fs::path>& pages,
                                    std::size_t count) {
    pagiro::PdfDocument document{"样报 全部版面", "the sample edition", "Pagiro", {}};
    std::size_t next = 0;
    for (const pagiro::site::SiteSection& section : site.sections()) {
        if (next == count) break;
        pagiro::PdfSection& added = document.sections.emplace_back(pagiro::PdfSection{section.name, {}});
        for (int page = section.firstPage; page <= section.lastPage && next < count; ++page) {
            added.pages.push_back({pages[next++], pagiro::site::pageCode(section, page), {}});
        }
    }
    return document;
}

// The whole paper's PDF (bookmarks, labels, information) of 10 pages and of
// all of them: CPU a page, peak memory (flat in pages), size beyond the page
// images; then the same pages as section PDFs joined by qpdf and pdfunite,
// which only copy PDF objects (the section PDFs are written beforehand, not
// counted).
void measureEditionPdf(const pagiro::site::SampleSite& site, const std::vector<fs::path>& pages,
                       const fs::path& scratch) {
    std::printf("\nedition PDF (bookmarks, labels)   wall ms   CPU ms   CPU ms a page   size KB"
                "  beyond images KB a page\n");
    const fs::path ours = scratch / "whole.pdf";
    Cost whole;
    for (const std::size_t count : {std::size_t{10}, pages.size()}) {
        const pagiro::PdfDocument document = editionDocument(site, pages, count);
        std::uintmax_t imageBytes = 0;
        for (std::size_t i = 0; i < count; ++i) imageBytes += fs::file_size(pages[i]);
        fs::remove(ours);
        // What the stitching freed goes back first, so that a writer holding
        // every image could not hide in heap that is resident already.
        malloc_trim(0);
        resetPeak();
        const long before = statusKb("VmHWM");
        whole = measure([&] { require(pagiro::writePdf(document, ours), "writePdf (edition)"); });
        const long after = statusKb("VmHWM");
        const double pageCount = static_cast<double>(count);
        std::printf("  %2zu pages                     %9.1f %8.1f %12.2f %12.0f %10.2f"
                    "   peak RSS %.1f MB, growth %+.1f MB\n",
                    count, whole.wallMs, whole.cpuMs, whole.cpuMs / pageCount, kb(fs::file_size(ours)),
                    (static_cast<double>(fs::file_size(ours)) - static_cast<double>(imageBytes)) / pageCount / 1024,
                    after / 1024.0, (after - before) / 1024.0);
    }
    std::printf("  targets: <= 5 ms CPU a page, <= 2 KB a page beyond the images\n");

    std::vector<std::string> sectionPdfs;
    for (const pagiro::PdfSection& section : editionDocument(site, pages, pages.size()).sections) {
        pagiro::PdfDocument one;
        one.sections.push_back(section);
        sectionPdfs.push_back((scratch / ("section-" + std::to_string(sectionPdfs.size() + 1) + ".pdf")).string());
        require(pagiro::writePdf(one, sectionPdfs.back()), "writePdf (section)");
    }
    const fs::path joined = scratch / "joined.pdf";
    std::vector<std::string> qpdfArguments{"--empty", "--pages"};
    qpdfArguments.insert(qpdfArguments.end(), sectionPdfs.begin(), sectionPdfs.end());
    qpdfArguments.insert(qpdfArguments.end(), {"--", joined.string()});
    std::vector<std::string> pdfuniteArguments = sectionPdfs;
    pdfuniteArguments.push_back(joined.string());
    const std::pair<const Peer*, const std::vector<std::string>*> peers[] = {{&qpdfPages, &qpdfArguments},
                                                                             {&pdfunite, &pdfuniteArguments}};
    std::printf("  %zu section PDFs joined (median of 3)\n", sectionPdfs.size());
    for (const auto& [peer, arguments] : peers) {
        fs::remove(joined);
        if (const auto cost = runPeer(*peer, *arguments, 3)) {
            std::printf("  %-22s       %9.1f %8.1f %12.2f %12.0f   ratio ours / it: CPU %.3f, size %.4f\n",
                        peer->label, cost->wallMs, cost->cpuMs, cost->cpuMs / static_cast<double>(pages.size()),
                        kb(fs::file_size(joined)), whole.cpuMs / cost->cpuMs,
                        static_cast<double>(fs::file_size(ours)) / static_cast<double>(fs::file_size(joined)));
        }
    }
    for (const std::string& pdf : sectionPdfs) fs::remove(pdf);
    fs::remove(joined);
    fs::remove(ours);
}

// The sample edition's 40 pages stitched one after the other (peak memory
// must not grow with them), then their PDF beside img2pdf's.
void measureEdition(const pagiro::site::SampleSite& site, const fs::path& scratch) {
    std::vector<fs::path> folders;
    for (const pagiro::site::SiteSection& section : site.sections()) {
        for (int page = section.firstPage; page <= section.lastPage; ++page) {
            folders.push_back(scratch / ("edition-" + std::to_string(folders.size() + 1)));
            writeSiteTiles(site, section, page, folders.back());
        }
    }
    const std::size_t pageCount = folders.size();
    const bool peakReset = resetPeak();
    const long before = statusKb("VmHWM");
    std::vector<fs::path> pages;
    long afterFirst = 0;
    std::uintmax_t pageBytes = 0;
    for (const fs::path& folder : folders) {
        pages.push_back(folder.string() + ".png");
        require(pagiro::assemblePage(gridIn(folder), pages.back()), "assemblePage");
        pageBytes += fs::file_size(pages.back());
        if (pages.size() == 1) afterFirst = statusKb("VmHWM");
    }
    const long afterAll = statusKb("VmHWM");
    std::printf("edition: %zu pages of the sample site stitched, their page images %.0f KB in all\n", pageCount,
                kb(pageBytes));
    std::printf("  peak RSS%s: %.1f MB before, %.1f MB after page 1, %.1f MB after page %zu\n",
                peakReset ? "" : " (could not reset the peak)", before / 1024.0, afterFirst / 1024.0,
                afterAll / 1024.0, pageCount);

    resetPeak();
    const long beforePdf = statusKb("VmHWM");
    const fs::path ours = scratch / "edition.pdf";
    const Cost pdf = measure([&] { require(pagiro::writePdf(pages, ours), "writePdf"); });
    const long afterPdf = statusKb("VmHWM");
    const double perPage = pdf.cpuMs / static_cast<double>(pageCount);
    std::printf("\nsection PDF of the %zu pages        wall ms   CPU ms   CPU ms a page   size KB\n", pageCount);
    std::printf("  writePdf (qpdf)              %9.1f %8.1f %12.2f %12.0f   peak RSS growth %+.1f MB\n", pdf.wallMs,
                pdf.cpuMs, perPage, kb(fs::file_size(ours)), (afterPdf - beforePdf) / 1024.0);
    const double overhead = (static_cast<double>(fs::file_size(ours)) - static_cast<double>(pageBytes)) /
                            static_cast<double>(pageCount) / 1024;
    std::printf("  size beyond the page images: %.2f KB a page (target <= 2)\n", overhead);

    std::vector<std::string> arguments;
    for (const fs::path& page : pages) arguments.push_back(page.string());
    const fs::path theirs = scratch / "edition-img2pdf.pdf";
    arguments.insert(arguments.end(), {"-o", theirs.string()});
    if (const auto peer = runPeer(img2pdf, arguments, 3)) {
        std::printf("  img2pdf (median of 3)        %9.1f %8.1f %12.2f %12.0f\n", peer->wallMs, peer->cpuMs,
                    peer->cpuMs / static_cast<double>(pageCount), kb(fs::file_size(theirs)));
        std::printf("  ratio ours / img2pdf: wall %.3f, CPU %.3f, size %.4f\n", pdf.wallMs / peer->wallMs,
                    pdf.cpuMs / peer->cpuMs,
                    static_cast<double>(fs::file_size(ours)) / static_cast<double>(fs::file_size(theirs)));
    }
    measureEditionPdf(site, pages, scratch);
    for (const fs::path& folder : folders) fs::remove_all(folder);
    for (const fs::path& page : pages) fs::remove(page);
    fs::remove(ours);
    fs::remove(theirs);
}

// Peak memory stitching one page of 1280 x 1280 tiles (the sample site's
// --tile-kb 1000), with nothing else of it in memory.
void measureLargeTiles(const fs::path& scratch) {
    const fs::path folder = scratch / "large-tiles";
    std::size_t bytes = 0;
    {
        pagiro::site::SiteOptions options;
        options.logRequests = false;
        options.tileKb = 1000;
        options.keepTiles = false;
        const pagiro::site::SampleSite site(options);
        const pagiro::site::SiteSection& section = site.sections().front();
        bytes = writeSiteTiles(site, section, section.firstPage, folder);
    }
    resetPeak();
    const long before = statusKb("VmHWM");
    const fs::path page = scratch / "large.png";
    const Cost cost = measure([&] { require(pagiro::assemblePage(gridIn(folder), page), "assemblePage"); });
    const long after = statusKb("VmHWM");
    std::printf("\nlarge tiles (--tile-kb 1000): 42 tiles, %.1f MB; page image %s\n",
                static_cast<double>(bytes) / (1024 * 1024), describePng(page).c_str());
    std::printf("  assemblePage %.0f ms wall, %.0f ms CPU; peak RSS %.1f MB (%+.1f MB while stitching; target <= 150 MB)\n",
                cost.wallMs, cost.processCpuMs, after / 1024.0, (after - before) / 1024.0);
    fs::remove_all(folder);
    fs::remove(page);
}

// ---- the rounds ----

struct TileSet {
    const char* label;
    const char* what;
    fs::path folder;                // the tiles on disk, for the peers
    std::vector<std::string> urls;  // tile 1..42
    std::size_t bytes = 0;
    std::vector<Cost> download;
    std::vector<Cost> assemble;
};

void runRound(TileSet& set, TileFetcher& fetcher, const fs::path& scratch, int round, bool counted) {
    const fs::path folder = scratch / (std::string(set.label) + "-" + std::to_string(round));
    const fs::path page = scratch / (std::string(set.label) + "-" + std::to_string(round) + ".png");
    fs::create_directories(folder);
    const Cost download = measure([&] {
        if (!fetcher.fetchPage(set.urls, folder)) throw std::runtime_error("a tile download failed");
    });
    const Cost assemble = measure([&] { require(pagiro::assemblePage(gridIn(folder), page), "assemblePage"); });
    fs::remove_all(folder);
    fs::remove(page);
    if (!counted) return;
    set.download.push_back(download);
    set.assemble.push_back(assemble);
}

template <typename Field>
double medianOf(const std::vector<Cost>& costs, Field field) {
    std::vector<double> values;
    for (const Cost& cost : costs) values.push_back(cost.*field);
    return median(values);
}

void report(const TileSet& set, int rounds, const fs::path& scratch) {
    const double downloadWall = medianOf(set.download, &Cost::wallMs);
    const double downloadCpu = medianOf(set.download, &Cost::cpuMs);
    const double downloadProcessCpu = medianOf(set.download, &Cost::processCpuMs);
    const double assembleWall = medianOf(set.assemble, &Cost::wallMs);
    const double assembleCpu = medianOf(set.assemble, &Cost::processCpuMs);
    const fs::path ours = scratch / (std::string(set.label) + "-ours.png");
    require(pagiro::assemblePage(gridIn(set.folder), ours), "assemblePage");

    std::printf("\n%s: %s; 42 tiles, %zu KB\n", set.label, set.what, set.bytes / 1024);
    std::printf("  median of %2d rounds (peers: of 3)  wall ms   CPU ms\n", rounds);
    std::printf("  download, 8 connections      %9.1f %8.1f   (with the loopback server's CPU: %.1f)\n", downloadWall,
                downloadCpu, downloadProcessCpu);
    std::printf("  assemblePage                 %9.1f %8.1f   %s\n", assembleWall, assembleCpu,
                describePng(ours).c_str());
    const fs::path vipsOut = scratch / (std::string(set.label) + "-vips.png");
    if (const auto peer = stitchWithVips(set.folder, vipsOut, 3)) {
        std::printf("  vips arrayjoin               %9.1f %8.1f   %s\n", peer->wallMs, peer->cpuMs,
                    describePng(vipsOut).c_str());
        std::printf("    ratio ours / vips: wall %.3f, CPU %.3f\n", assembleWall / peer->wallMs,
                    assembleCpu / peer->cpuMs);
    }
    const fs::path montageOut = scratch / (std::string(set.label) + "-montage.png");
    if (const auto peer = stitchWithMontage(set.folder, montageOut, 3)) {
        std::printf("  montage                      %9.1f %8.1f   %s\n", peer->wallMs, peer->cpuMs,
                    describePng(montageOut).c_str());
        std::printf("    ratio ours / montage: wall %.3f, CPU %.3f\n", assembleWall / peer->wallMs,
                    assembleCpu / peer->cpuMs);
    }
    if (const auto former = encodeWithCairo(ours)) {
        std::printf("  cairo's PNG encoder on the same pixels (the former way): %.1f CPU ms for the encoding alone, "
                    "%.0f KB; ratio of sizes ours / cairo %.3f\n",
                    former->first, kb(former->second),
                    static_cast<double>(fs::file_size(ours)) / static_cast<double>(former->second));
    }
    std::printf("  ratio assemble / download: wall %.2f, CPU %.2f (target <= 10)\n", assembleWall / downloadWall,
                assembleCpu / downloadCpu);
    for (const fs::path& file : {ours, vipsOut, montageOut}) fs::remove(file);
}

}  // namespace

int main(int argc, char** argv) try {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const bool quick = argc > 2 && std::strcmp(argv[2], "quick") == 0;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (Peer* peer : {&vips, &montage, &img2pdf, &qpdfPages, &pdfunite}) peer->path = findProgram(peer->program);

    std::string folderPattern = (fs::temp_directory_path() / "pagiro-page-assembly-XXXXXX").string();
    if (mkdtemp(folderPattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path scratch = folderPattern;
    struct RemoveAll {
        fs::path folder;
        ~RemoveAll() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{scratch};

    // Before anything else has grown the heap.
    if (!quick) measureLargeTiles(scratch);

    pagiro::site::SiteOptions options;
    options.logRequests = false;
    const pagiro::site::SampleSite site(options);
    if (!site.running()) throw std::runtime_error("the sample site could not listen");
    if (!quick) measureEdition(site, scratch);

    // 经济 page 1, the page the figures of the former encoder were taken on.
    const auto economy = std::find_if(site.sections().begin(), site.sections().end(),
                                      [](const pagiro::site::SiteSection& section) { return section.name == "经济"; });
    const pagiro::site::SiteSection& section = economy != site.sections().end() ? *economy : site.sections().front();
    const int pageNumber = section.firstPage;
    TileSet siteTiles{"site", "the sample site's tiles, what the program downloads", scratch / "site-tiles", {}, 0, {}, {}};
    siteTiles.bytes = writeSiteTiles(site, section, pageNumber, siteTiles.folder);
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        siteTiles.urls.push_back(site.url(pagiro::site::tilePath(section, pageNumber, tile)));
    }

    std::unordered_map<std::string, std::string> photos;
    TileSet photoTiles{"photo", "drawn here, small text and a grainy photo in every tile", scratch / "photo-tiles",
                       {}, 0, {}, {}};
    fs::create_directories(photoTiles.folder);
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        const std::string& png = photos[tileName(tile)] = paintPhotoTile((tile - 1) / columns, (tile - 1) % columns);
        photoTiles.bytes += png.size();
        writeBytes(photoTiles.folder / tileName(tile), png.data(), png.size());
    }
    const LoopbackServer photoServer([&photos](httplib::Server& server) { servePhotos(server, photos); });
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        photoTiles.urls.push_back(photoServer.origin() + "/tiles/" + tileName(tile));
    }

    {
        // One multi handle for each server, so neither evicts the other's connections.
        TileFetcher siteFetcher;
        TileFetcher photoFetcher;
        // Round 0 warms the connections and the caches; it is not counted.
        for (int round = 0; round <= rounds; ++round) {
            runRound(siteTiles, siteFetcher, scratch, round, round > 0);
            runRound(photoTiles, photoFetcher, scratch, round, round > 0);
        }
    }
    report(siteTiles, rounds, scratch);
    report(photoTiles, rounds, scratch);
    curl_global_cleanup();
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "page_assembly: %s\n", error.what());
    return 1;
}
