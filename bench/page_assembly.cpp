// Stitching a page beside downloading its 42 tiles, in the same run: the 42
// tiles are fetched from a loopback server with libcurl (one multi handle, 8
// connections, kept alive, each tile to its own file), then assemblePage
// stitches the same files; the rounds alternate and the medians are compared,
// with the two parts of the stitch that cost most measured apart.
// First, on a fresh heap, the peak memory over an edition of 40 pages and
// over their PDF, to show that either costs one page image at a time,
// however many pages follow.
//
//   page_assembly            15 rounds
//   page_assembly 40         other round counts

#include <cairo.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int rows = 6;
constexpr int columns = 7;
// With 7 px text in two columns and one grainy photo block, cairo's PNG of
// this size comes to about 40 KB, like the site's palette tiles.
constexpr int tileWidth = 260;
constexpr int tileHeight = 330;

std::string tileName(int row, int column) { return std::to_string(row) + "-" + std::to_string(column) + ".png"; }

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// ---- tiles ----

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
// The edge tiles are narrower and shorter, as the site's are.
std::string paintTile(int row, int column) {
    const int width = column == columns - 1 ? tileWidth * 3 / 5 : tileWidth;
    const int height = row == rows - 1 ? tileHeight / 2 : tileHeight;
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

// ---- the loopback server ----

class TileServer {
public:
    explicit TileServer(const std::unordered_map<std::string, std::string>& tiles) {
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
    ~TileServer() {
        server_.stop();
        thread_.join();
    }
    TileServer(const TileServer&) = delete;
    TileServer& operator=(const TileServer&) = delete;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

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

    // Every tile of the page from origin into folder; false when one failed.
    bool fetchPage(const std::string& origin, const fs::path& folder) {
        struct Transfer {
            std::unique_ptr<CURL, EasyRelease> easy;
            std::unique_ptr<std::FILE, FileClose> file;
        };
        std::vector<Transfer> transfers;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const std::string name = tileName(row, column);
                Transfer transfer{std::unique_ptr<CURL, EasyRelease>(curl_easy_init()),
                                  std::unique_ptr<std::FILE, FileClose>(std::fopen((folder / name).c_str(), "wb"))};
                if (!transfer.easy || !transfer.file) return false;
                const std::string url = origin + "/tiles/" + name;
                curl_easy_setopt(transfer.easy.get(), CURLOPT_URL, url.c_str());
                curl_easy_setopt(transfer.easy.get(), CURLOPT_WRITEFUNCTION, writeToFile);
                curl_easy_setopt(transfer.easy.get(), CURLOPT_WRITEDATA, transfer.file.get());
                curl_easy_setopt(transfer.easy.get(), CURLOPT_PIPEWAIT, 0L);
                transfers.push_back(std::move(transfer));
            }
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
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) grid.tiles.push_back(folder / tileName(row, column));
    }
    return grid;
}

void require(const std::optional<pagiro::Failure>& failure, const char* what) {
    if (failure) throw std::runtime_error(std::string(what) + ": " + pagiro::describe(*failure));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What assemblePage spends its time on, measured apart: decoding the 42 tiles,
// and cairo's PNG encoder on the finished page (into memory, no file).
struct Breakdown {
    double decodeMs = 0;
    double encodeMs = 0;
};

Breakdown measureParts(const fs::path& tilesFolder, const fs::path& pageImage) {
    Breakdown parts;
    const auto decodeStart = Clock::now();
    for (const fs::path& tile : gridIn(tilesFolder).tiles) {
        const Surface decoded{cairo_image_surface_create_from_png(tile.c_str())};
    }
    parts.decodeMs = milliseconds(Clock::now() - decodeStart);
    const Surface page{cairo_image_surface_create_from_png(pageImage.c_str())};
    std::string png;
    const auto encodeStart = Clock::now();
    cairo_surface_write_to_png_stream(page.get(), appendTo, &png);
    parts.encodeMs = milliseconds(Clock::now() - encodeStart);
    return parts;
}

long pageSurfaceKb(const fs::path& pageImage) {
    const Surface page{cairo_image_surface_create_from_png(pageImage.c_str())};
    std::printf("page image %dx%d, %.0f KB as PNG, its pixels %.1f MB\n", cairo_image_surface_get_width(page.get()),
                cairo_image_surface_get_height(page.get()), static_cast<double>(fs::file_size(pageImage)) / 1024,
                static_cast<double>(cairo_image_surface_get_stride(page.get())) *
                    cairo_image_surface_get_height(page.get()) / (1024 * 1024));
    return static_cast<long>(cairo_image_surface_get_stride(page.get())) * cairo_image_surface_get_height(page.get()) /
           1024;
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
    const long pageKb = pageSurfaceKb(pages.front());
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

}  // namespace

int main(int argc, char** argv) try {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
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

    std::unordered_map<std::string, std::string> tiles;
    std::size_t tileBytes = 0;
    const fs::path tilesFolder = scratch / "tiles";
    fs::create_directories(tilesFolder);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::string name = tileName(row, column);
            tiles[name] = paintTile(row, column);
            tileBytes += tiles[name].size();
            std::ofstream(tilesFolder / name, std::ios::binary) << tiles[name];
        }
    }
    std::printf("42 tiles, %zu KB in all; a regular tile %dx%d, %zu KB; the edge tiles smaller\n", tileBytes / 1024,
                tileWidth, tileHeight, tiles[tileName(0, 0)].size() / 1024);

    measureMemory(tilesFolder, scratch);

    std::vector<double> fetchMs;
    std::vector<double> assembleMs;
    std::vector<double> decodeMs;
    std::vector<double> encodeMs;
    {
        const TileServer server(tiles);
        TileFetcher fetcher;
        // Round 0 warms the connections and the caches; it is not counted.
        for (int round = 0; round <= rounds; ++round) {
            const fs::path folder = scratch / ("page-" + std::to_string(round));
            const fs::path page = scratch / ("page-" + std::to_string(round) + ".png");
            fs::create_directories(folder);
            const auto fetchStart = Clock::now();
            if (!fetcher.fetchPage(server.origin(), folder)) throw std::runtime_error("a tile download failed");
            const auto fetchEnd = Clock::now();
            require(pagiro::assemblePage(gridIn(folder), page), "assemblePage");
            const auto assembleEnd = Clock::now();
            const Breakdown parts = measureParts(folder, page);
            fs::remove_all(folder);
            fs::remove(page);
            if (round == 0) continue;
            fetchMs.push_back(milliseconds(fetchEnd - fetchStart));
            assembleMs.push_back(milliseconds(assembleEnd - fetchEnd));
            decodeMs.push_back(parts.decodeMs);
            encodeMs.push_back(parts.encodeMs);
        }
    }
    const double fetch = median(fetchMs);
    const double assemble = median(assembleMs);
    std::printf("median of %d rounds: download of the 42 tiles (libcurl multi, 8 connections, loopback) %.1f ms, "
                "assemblePage %.1f ms\n",
                rounds, fetch, assemble);
    std::printf("  of assemblePage: decoding the 42 tiles %.1f ms, cairo's PNG encoder on the page %.1f ms\n",
                median(decodeMs), median(encodeMs));
    std::printf("ratio assemble / download: %.2f (below 1: a page is stitched faster than its tiles arrive)\n",
                assemble / fetch);
    curl_global_cleanup();
    return 0;
} catch (const std::exception& error) {
    std::fprintf(stderr, "page_assembly: %s\n", error.what());
    return 1;
}
