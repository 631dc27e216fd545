#include "tools/sample-site/sample_site.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "tools/sample-site/documents.h"
#include "tools/sample-site/tile_response.h"
#include "tools/sample-site/tile_store.h"

#if defined(__SANITIZE_THREAD__)
// Debian's cpp-httplib is a shared library built without ThreadSanitizer: the
// sanitizer sees its memcpy and memcmp but not its atomics (such as the guard
// of a function-local static regex that the first request initialises), and so
// reports races between its own worker threads. Our code stays checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif

namespace pagiro::site {
namespace {

constexpr const char* loopback = "127.0.0.1";

std::string httpDate(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

}  // namespace

struct SampleSite::Impl {
    explicit Impl(SiteOptions siteOptions)
        : options(std::move(siteOptions)),
          edition(options.sections, options.pages),
          tiles(edition, options.tileKb, options.keepTiles),
          viewer(viewerPage(edition)),
          script(sectionScript(edition)),
          lastModified(httpDate(std::time(nullptr))) {}

    ~Impl() {
        if (!listener.joinable()) return;
        // stop() only works once the listening loop has begun.
        while (!server.is_running() && !listenerDone.load()) std::this_thread::yield();
        server.stop();
        listener.join();
    }

    void start() {
        const int threads = std::max(1, options.threads);
        // The server takes ownership of the queue it is handed.
        server.new_task_queue = [threads] { return std::make_unique<httplib::ThreadPool>(threads).release(); };
        server.set_keep_alive_max_count(100);
        // The library's default adds SO_REUSEPORT, which lets a second site
        // share a busy port silently; a taken port must fail instead.
        server.set_socket_options([](socket_t sock) {
            const int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        if (options.latencyMs > 0) {
            server.set_pre_routing_handler([delay = options.latencyMs](const httplib::Request&, httplib::Response&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                return httplib::Server::HandlerResponse::Unhandled;
            });
        }
        if (options.logRequests) server.set_logger(logRequest);
        route();

        if (options.port == 0) {
            boundPort = server.bind_to_any_port(loopback);
        } else {
            boundPort = server.bind_to_port(loopback, options.port) ? options.port : 0;
        }
        if (boundPort <= 0) {
            boundPort = 0;
            return;
        }
        listener = std::thread([this] {
            server.listen_after_bind();
            listenerDone = true;
        });
    }

    void route() {
        server.Get("/cgi-bin/view.cgi", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.get_param_value("pub") != publicationCode) {
                response.status = 404;
                return;
            }
            response.set_content(viewer, "text/html; charset=utf-8");
        });
        server.Get(sectionScriptPath(), [this](const httplib::Request&, httplib::Response& response) {
            // No charset: a declared UTF-8 would be converted once more by the reader.
            response.set_content(script, "application/javascript");
        });
        server.Get("/cgi-bin/viewnews/viewnews.cgi", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
            const auto page = edition.findPage(request.get_param_value("page1"));
            if (request.get_param_value("pub") != publicationCode || request.get_param_value("date") != editionDate ||
                !page) {
                response.status = 404;
                return;
            }
            const bool withMarker = !options.faultNoMarker.contains(request.get_param_value("page1"));
            response.set_content(pageDocument(edition, *page, withMarker), "text/html; charset=utf-8");
        });
        server.Get(tileDirectory() + R"(([A-Za-z]+0\d+)_(\d\d)\.png)",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       serveTile(request, response);
                   });
    }

    void serveTile(const httplib::Request& request, httplib::Response& response) {
        const std::string code = request.matches[1];
        const std::string number = request.matches[2];
        const auto page = edition.findPage(code);
        const int tile = (number[0] - '0') * 10 + (number[1] - '0');
        const std::string name = code + "_" + number;
        if (!page || tile < 1 || tile > tilesPerPage || options.fault404.contains(name)) {
            response.status = 404;
            return;
        }
        const TileAnswerRules rules{options.faultIgnoreRange, breaksOffNow(name), lastModified};
        answerTile(request, response, tiles.tile(*page, tile), rules);
    }

    bool breaksOffNow(const std::string& name) {
        if (!options.faultDropOnce.contains(name)) return false;
        const std::lock_guard lock(droppedMutex);
        return dropped.insert(name).second;
    }

    static void logRequest(const httplib::Request& request, const httplib::Response& response) {
        const std::string length = response.get_header_value("Content-Length");
        const std::string line = request.method + " " + request.target + " " + std::to_string(response.status) +
                                 " " + (length.empty() ? "-" : length) + "\n";
        std::fputs(line.c_str(), stderr);
    }

    const SiteOptions options;
    const Edition edition;
    const TileStore tiles;
    const std::string viewer;
    const std::string script;
    const std::string lastModified;

    std::mutex droppedMutex;
    std::set<std::string> dropped;

    // Declared last: stopped and joined before anything it serves goes away.
    httplib::Server server;
    int boundPort = 0;
    std::atomic<bool> listenerDone{false};
    std::thread listener;
};

SampleSite::SampleSite(SiteOptions options) : impl_(std::make_unique<Impl>(std::move(options))) { impl_->start(); }

SampleSite::~SampleSite() = default;

bool SampleSite::running() const { return impl_->boundPort != 0; }

int SampleSite::port() const { return impl_->boundPort; }

std::string SampleSite::origin() const { return "http://" + std::string(loopback) + ":" + std::to_string(port()); }

const SiteOptions& SampleSite::options() const { return impl_->options; }

const Edition& SampleSite::edition() const { return impl_->edition; }

Bytes SampleSite::tileBytes(std::string_view pageCode, int tile) const {
    const auto page = impl_->edition.findPage(pageCode);
    if (!page || tile < 1 || tile > tilesPerPage) return {};
    return impl_->tiles.tile(*page, tile)->png;
}

}  // namespace pagiro::site
