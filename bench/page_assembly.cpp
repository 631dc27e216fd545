// Stitching a page beside downloading its 42 tiles, in the same run. Each
// round fetches a page's tiles from a loopback server with libcurl (one multi
// handle, 8 connections, kept alive, each tile to its own file, as the engine
// does), then assemblePage stitches the same files; the medians of wall time
// and of this thread's CPU time are compared, and the two parts of the stitch
// that cost most are measured apart.
//
// Two sets of tiles, served side by side:
//   site   the sample site's tiles (what the program downloads): 256 x 256
//          palette-like tiles of about 40 KB, the edge tiles smaller; the
//          site paints each tile once, before the first round. Their paper
//          is noise, which is what makes a PNG encoder work hardest.
//   photo  a second kind of page at the same 40 KB a tile: small text and a
//          grainy photo in every tile, drawn here.
// The download's CPU is the client's (this thread); the loopback server's is
// printed beside it, not counted.
// First, on a fresh heap, the peak memory over an edition of 40 pages of site
// tiles and over their PDF, to show that either costs one page image at a
// time, however many pages follow.
//
//   page_assembly            15 rounds
//   page_assembly 40         other round counts
//   page_assembly 1 quick    no memory part (for a profiler)

#include <cairo.h>
#include <curl/curl.h>
#include <httplib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "pages/page_image.h"
#include "tools/sample-site/edition.h"
#include "tools/sample-site/sample_site.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int rows = 6;
constexpr int columns = 7;
constexpr int tilesPerPage = rows * columns;

std::string tileName(int row, int column) { return std::to_string(row) + "-" + std::to_string(column) + ".png"; }
// The local name of tile 1..42, row by row.
std::string tileName(int tile) { return tileName((tile - 1) / columns, (tile - 1) % columns); }

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double cpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
// This thread only: the client of a download, or the stitching.
double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }
// Every thread, the loopback server's included.
double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// Wall time and CPU time of one piece of work.
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
    double processCpuMs = 0;
};

template <typename Work>
Cost measure(Work&& work) {
    const auto wallStart = Clock::now();
    const double cpuStart = threadCpuMs();
    const double processStart = processCpuMs();
    work();
    return {milliseconds(Clock::now() - wallStart), threadCpuMs() - cpuStart, processCpuMs() - processStart};
}

// ---- photo tiles ----

constexpr int photoTileWidth = 260;
constexpr int photoTileHeight = 330;

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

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
    const Surface surface{cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)};
    const std::unique_ptr<cairo_t, ContextRelease> cr{cairo_create(surface.get())};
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
class PhotoServer {
public:
    explicit PhotoServer(const std::unordered_map<std::string, std::string>& tiles) {
        server_.Get(R"(/tiles/(\d-\d\.png))", [&tiles](const httplib::Request& request, httplib::Response& response) {
            const auto tile = tiles.find(request.matches[1].str());
            if (tile == tiles.end()) {
                response.status = 404;
                return;
            }
            response.set_content(tile->second, "image/png");
        });
        // Headers and body leave in separate writes: without this, Nagle and
        // the client's delayed ACK would add 40 ms stalls to the download.
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
        // Already listening: a connection made before the thread accepts waits in the backlog.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~PhotoServer() {
        server_.stop();
        thread_.join();
    }
    PhotoServer(const PhotoServer&) = delete;
    PhotoServer& operator=(const PhotoServer&) = delete;

    std::string url(int tile) const { return "http://127.0.0.1:" + std::to_string(port_) + "/tiles/" + tileName(tile); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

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

pagiro::TileGrid gridIn(const fs::path& folder) {
    pagiro::TileGrid grid;
    for (int tile = 1; tile <= tilesPerPage; ++tile) grid.tiles.push_back(folder / tileName(tile));
    return grid;
}

void require(const std::optional<pagiro::Failure>& failure, const char* what) {
    if (failure) throw std::runtime_error(std::string(what) + ": " + pagiro::describe(*failure));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The page's pixels in memory, in KB, after printing what the page is.
long describePage(const char* label, const fs::path& pageImage) {
    const Surface page{cairo_image_surface_create_from_png(pageImage.c_str())};
    const long pixelBytes =
        static_cast<long>(cairo_image_surface_get_stride(page.get())) * cairo_image_surface_get_height(page.get());
    std::printf("%-5s page image %dx%d, %s, %.0f KB as PNG, its pixels %.1f MB\n", label,
                cairo_image_surface_get_width(page.get()), cairo_image_surface_get_height(page.get()),
                cairo_image_surface_get_format(page.get()) == CAIRO_FORMAT_RGB24 ? "opaque" : "with alpha",
                static_cast<double>(fs::file_size(pageImage)) / 1024, static_cast<double>(pixelBytes) / (1024 * 1024));
    return pixelBytes / 1024;
}

// Peak memory over an edition of 40 pages stitched one after the other, and
// over their PDF. Runs first, before anything else has grown the heap.
void measureMemory(const fs::path& tilesFolder, const fs::path& scratch) {
    const bool peakReset = resetPeak();
    const long before = statusKb("VmHWM");
    std::vector<fs::path> pages;
    long afterFirst = 0;
    for (int page = 1; page <= 40; ++page) {
        pages.push_back(scratch / ("edition-" + std::to_string(page) + ".png"));
        require(pagiro::assemblePage(gridIn(tilesFolder), pages.back()), "assemblePage");
        if (page == 1) afterFirst = statusKb("VmHWM");
    }
    const long afterForty = statusKb("VmHWM");
    const long pageKb = describePage("site", pages.front());
    std::printf("peak RSS%s: %.1f MB before, %.1f MB after page 1, %.1f MB after page 40\n",
                peakReset ? "" : " (could not reset the peak)", before / 1024.0, afterFirst / 1024.0,
                afterForty / 1024.0);
    std::printf("peak RSS growth: page 1 %+.1f MB (%.2f page images), pages 2-40 %+.1f MB (%.2f page images)\n",
                (afterFirst - before) / 1024.0, static_cast<double>(afterFirst - before) / pageKb,
                (afterForty - afterFirst) / 1024.0, static_cast<double>(afterForty - afterFirst) / pageKb);

    resetPeak();
    const long beforePdf = statusKb("VmHWM");
    const auto pdfStart = Clock::now();
    require(pagiro::writePdf(pages, scratch / "edition.pdf"), "writePdf");
    const double pdfMs = milliseconds(Clock::now() - pdfStart);
    const long afterPdf = statusKb("VmHWM");
    std::printf("PDF of the 40 pages: %.0f ms (%.0f ms a page), %.1f MB; peak RSS growth %+.1f MB (%.2f page images)\n",
                pdfMs, pdfMs / 40, static_cast<double>(fs::file_size(scratch / "edition.pdf")) / (1024 * 1024),
                (afterPdf - beforePdf) / 1024.0, static_cast<double>(afterPdf - beforePdf) / pageKb);
    for (const fs::path& page : pages) fs::remove(page);
    fs::remove(scratch / "edition.pdf");
}

// ---- the rounds ----

// What assemblePage spends its CPU on, measured apart: cairo decoding the 42
// tiles, and cairo's PNG encoder on the finished page (into memory, no file).
struct Parts {
    double decodeCpuMs = 0;
    double encodeCpuMs = 0;
};

Parts measureParts(const fs::path& tilesFolder, const fs::path& pageImage) {
    Parts parts;
    parts.decodeCpuMs = measure([&] {
                            for (const fs::path& tile : gridIn(tilesFolder).tiles) {
                                const Surface decoded{cairo_image_surface_create_from_png(tile.c_str())};
                            }
                        }).cpuMs;
    const Surface page{cairo_image_surface_create_from_png(pageImage.c_str())};
    std::string png;
    parts.encodeCpuMs = measure([&] { cairo_surface_write_to_png_stream(page.get(), appendTo, &png); }).cpuMs;
    return parts;
}

struct TileSet {
    const char* label;
    const char* what;
    std::vector<std::string> urls;  // tile 1..42
    std::size_t bytes = 0;
    std::vector<Cost> download;
    std::vector<Cost> assemble;
    std::vector<Parts> parts;
};

void runRound(TileSet& set, TileFetcher& fetcher, const fs::path& scratch, int round, bool counted) {
    const fs::path folder = scratch / (std::string(set.label) + "-" + std::to_string(round));
    const fs::path page = scratch / (std::string(set.label) + "-" + std::to_string(round) + ".png");
    fs::create_directories(folder);
    const Cost download = measure([&] {
        if (!fetcher.fetchPage(set.urls, folder)) throw std::runtime_error("a tile download failed");
    });
    const Cost assemble = measure([&] { require(pagiro::assemblePage(gridIn(folder), page), "assemblePage"); });
    if (round == 1) describePage(set.label, page);
    const Parts parts = measureParts(folder, page);
    fs::remove_all(folder);
    fs::remove(page);
    if (!counted) return;
    set.download.push_back(download);
    set.assemble.push_back(assemble);
    set.parts.push_back(parts);
}

template <typename Field>
double medianOf(const std::vector<Cost>& costs, Field field) {
    std::vector<double> values;
    for (const Cost& cost : costs) values.push_back(cost.*field);
    return median(values);
}

void report(const TileSet& set, int rounds) {
    const double downloadWall = medianOf(set.download, &Cost::wallMs);
    const double downloadCpu = medianOf(set.download, &Cost::cpuMs);
    const double downloadProcessCpu = medianOf(set.download, &Cost::processCpuMs);
    const double assembleWall = medianOf(set.assemble, &Cost::wallMs);
    const double assembleCpu = medianOf(set.assemble, &Cost::cpuMs);
    std::vector<double> decode;
    std::vector<double> encode;
    for (const Parts& parts : set.parts) {
        decode.push_back(parts.decodeCpuMs);
        encode.push_back(parts.encodeCpuMs);
    }
    std::printf("\n%s: %s; 42 tiles, %zu KB\n", set.label, set.what, set.bytes / 1024);
    std::printf("  median of %d rounds     wall ms   CPU ms (this thread)\n", rounds);
    std::printf("  download, 8 connections %7.1f  %7.1f   (with the loopback server's CPU: %.1f)\n", downloadWall,
                downloadCpu, downloadProcessCpu);
    std::printf("  assemblePage            %7.1f  %7.1f\n", assembleWall, assembleCpu);
    std::printf("    of it, cairo decoding the 42 tiles %.1f CPU ms, cairo's PNG encoder on the page %.1f CPU ms\n",
                median(decode), median(encode));
    std::printf("  ratio assemble / download: wall %.2f, CPU %.2f (below 1: stitched faster than the tiles arrive)\n",
                assembleWall / downloadWall, assembleCpu / downloadCpu);
}

void writeBytes(const fs::path& file, const void* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) try {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const bool quick = argc > 2 && std::strcmp(argv[2], "quick") == 0;
    curl_global_init(CURL_GLOBAL_DEFAULT);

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

    pagiro::site::SiteOptions options;
    options.logRequests = false;
    const pagiro::site::SampleSite site(options);
    if (!site.running()) throw std::runtime_error("the sample site could not listen");
    const pagiro::site::SiteSection& section = site.sections().front();
    const int pageNumber = section.firstPage;
    TileSet siteTiles{"site", "the sample site's tiles, what the program downloads", {}, 0, {}, {}, {}};
    const fs::path siteFolder = scratch / "site-tiles";
    fs::create_directories(siteFolder);
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        // Painted now, so the rounds measure serving, not painting.
        const std::vector<std::uint8_t> bytes = site.tileBytes(pagiro::site::pageCode(section, pageNumber), tile);
        if (bytes.empty()) throw std::runtime_error("the sample site has no tile " + std::to_string(tile));
        siteTiles.bytes += bytes.size();
        writeBytes(siteFolder / tileName(tile), bytes.data(), bytes.size());
        siteTiles.urls.push_back(site.url(pagiro::site::tilePath(section, pageNumber, tile)));
    }

    if (!quick) measureMemory(siteFolder, scratch);

    std::unordered_map<std::string, std::string> photos;
    TileSet photoTiles{"photo", "drawn here, small text and a grainy photo in every tile", {}, 0, {}, {}, {}};
    for (int tile = 1; tile <= tilesPerPage; ++tile) {
        const std::string& png = photos[tileName(tile)] = paintPhotoTile((tile - 1) / columns, (tile - 1) % columns);
        photoTiles.bytes += png.size();
    }
    const PhotoServer photoServer(photos);
    for (int tile = 1; tile <= tilesPerPage; ++tile) photoTiles.urls.push_back(photoServer.url(tile));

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
    report(siteTiles, rounds);
    report(photoTiles, rounds);
    curl_global_cleanup();
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "page_assembly: %s\n", error.what());
    return 1;
}
