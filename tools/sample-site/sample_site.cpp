#include "tools/sample-site/sample_site.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <map>
#include <set>
#include <thread>

#include "tools/sample-site/body_providers.h"
#include "tools/sample-site/cjk_fonts.h"
#include "tools/sample-site/connection_count.h"
#include "tools/sample-site/documents.h"
#include "tools/sample-site/fault_shares.h"
#include "tools/sample-site/name_patterns.h"
#include "tools/sample-site/request_counter.h"
#include "tools/sample-site/stop_signal.h"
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
constexpr const char* htmlType = "text/html; charset=utf-8";
// No charset: a declared UTF-8 would be converted once more by the reader.
constexpr const char* scriptType = "application/javascript";
constexpr const char* pngType = "image/png";
constexpr std::size_t mebibyte = 1024 * 1024;
constexpr std::chrono::milliseconds acceptIdleInterval{10};
// A tile's page code and its two-digit number, in the path after tileDirectory().
constexpr const char* tileNamePattern = R"(([A-Za-z]+0\d+)_(\d\d)\.png)";

std::string withoutTrailingSlashes(std::string origin) {
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin;
}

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
          edition(options.sections, options.pages, options.hostileNames, options.date),
          tiles(edition, options.tileKb, options.keepTiles),
          viewer(std::make_shared<const std::string>(viewerPage(edition))),
          script(std::make_shared<const std::string>(sectionScript(edition))),
          lastModified(httpDate(std::time(nullptr))),
          redirectOrigin(withoutTrailingSlashes(options.redirectTilesTo)) {}

    ~Impl() {
        stop.raise();
        if (!listener.joinable()) return;
        // stop() only works once the listening loop has begun.
        while (!server.is_running() && !listenerDone.load()) std::this_thread::yield();
        server.stop();
        listener.join();
    }

    void start() {
        // Pages that cannot be drawn as they should are not served at all.
        if (!cjkFonts().problem().empty()) {
            failure = cjkFonts().problem();
            return;
        }
        const int threads = std::max(1, options.threads);
        // The server takes ownership of the queue it is handed.
        server.new_task_queue = [this, threads] {
            return std::make_unique<CountingPool>(std::size_t(threads), connections).release();
        };
        server.set_keep_alive_max_count(100);
        // The accept loop waits this long for a connection before it says it
        // is idle: waitUntilNoConnection() needs that word.
        server.set_idle_interval(acceptIdleInterval);
        // The library writes the headers and the body in separate sends; with
        // Nagle's algorithm on, the body of every kept-alive answer would wait
        // for the client's delayed acknowledgement (about 40 ms).
        server.set_tcp_nodelay(true);
        // The library's default adds SO_REUSEPORT, which lets a second site
        // share a busy port silently; a taken port must fail instead.
        server.set_socket_options([](socket_t sock) {
            const int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            requests.add(request.target);
            if (options.latencyMs > 0) stop.sleepFor(std::chrono::milliseconds(options.latencyMs));
            return httplib::Server::HandlerResponse::Unhandled;
        });
        if (options.logRequests) server.set_logger(logRequest);
        route();

        if (options.port == 0) {
            boundPort = server.bind_to_any_port(loopback);
        } else {
            boundPort = server.bind_to_port(loopback, options.port) ? options.port : 0;
        }
        if (boundPort <= 0) {
            boundPort = 0;
            failure = "cannot listen on " + std::string(loopback) + ":" + std::to_string(options.port);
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
            setText(response, viewer, htmlType);
        });
        server.Get(sectionScriptPath(edition.date()), [this](const httplib::Request&, httplib::Response& response) {
            setText(response, script, scriptType);
        });
        server.Get("/cgi-bin/viewnews/viewnews.cgi", [this](const httplib::Request& request,
                                                            httplib::Response& response) {
            const auto page = edition.findPage(request.get_param_value("page1"));
            if (request.get_param_value("pub") != publicationCode || request.get_param_value("date") != edition.date() ||
                !page) {
                response.status = 404;
                return;
            }
            // Counted already: the first request of a page is number 1.
            const bool firstTime = requests.count(request.target) == 1;
            const bool withMarker = !matchesAny(options.faultNoMarker, request.get_param_value("page1")) &&
                                    !(firstTime && matchesAny(options.faultNoMarkerOnce, request.get_param_value("page1")));
            const std::string document = pageDocument(edition, *page, withMarker);
            if (options.hugePageMb > 0) {
                setPaddedBody(response, document, static_cast<std::size_t>(options.hugePageMb) * mebibyte, htmlType);
            } else {
                response.set_content(document, htmlType);
            }
        });
        server.Get(tileDirectory(edition.date()) + tileNamePattern,
                   [this](const httplib::Request& request, httplib::Response& response) {
                       serveTile(request, response);
                   });
        // The tiles as they are, whatever the faults: what a client should
        // have saved.
        server.Get(std::string(pristinePrefix) + tileDirectory(edition.date()) + tileNamePattern,
                   [this](const httplib::Request& request, httplib::Response& response) {
                       const std::shared_ptr<const Tile> painted = namedTile(request);
                       if (!painted) {
                           response.status = 404;
                           return;
                       }
                       response.set_content(reinterpret_cast<const char*>(painted->png.data()), painted->png.size(),
                                            pngType);
                   });
    }

    // The viewer page and the section script: whole, or dripping.
    void setText(httplib::Response& response, const std::shared_ptr<const std::string>& text,
                 const char* contentType) const {
        if (options.dripViewerMs > 0) {
            setDrippedBody(response, text, contentType, std::chrono::milliseconds(options.dripViewerMs), stop);
        } else {
            response.set_content(*text, contentType);
        }
    }

    void serveTile(const httplib::Request& request, httplib::Response& response) {
        if (!redirectOrigin.empty()) {
            response.set_redirect(redirectOrigin + request.target, 302);
            return;
        }
        const std::string name = std::string(request.matches[1]) + "_" + std::string(request.matches[2]);
        std::shared_ptr<const Tile> painted = namedTile(request);
        const TileFault fault = painted ? strikingFault(name) : TileFault::none;
        if (!painted || matchesAny(options.fault404, name) || fault == TileFault::notFound) {
            response.status = 404;
            return;
        }
        if (fault == TileFault::unavailable) {
            response.status = 503;
            response.set_header("Retry-After", "1");
            return;
        }
        if (painted->png.empty()) {
            response.status = 500;
            return;
        }
        if (matchesAny(options.endlessTiles, name)) {
            setEndlessBody(response, painted->png, pngType, stop);
            return;
        }
        TileAnswerRules rules{.ignoreRange = options.faultIgnoreRange, .lastModified = lastModified};
        if (fault == TileFault::drop || breaksOffNow(name)) rules.cut = Cut::breakOff;
        if (fault == TileFault::reset) rules.cut = Cut::reset;
        if (fault == TileFault::slow || matchesAny(options.slowTiles, name)) {
            rules.slow = std::chrono::milliseconds(options.slowTileMs);
        }
        answerTile(request, response, std::move(painted), rules, stop);
    }

    // The tile a tile path names (page code and number), painted; nothing
    // when the edition has no such tile.
    std::shared_ptr<const Tile> namedTile(const httplib::Request& request) const {
        const auto page = edition.findPage(std::string(request.matches[1]));
        const std::string number = request.matches[2];
        const int tile = (number[0] - '0') * 10 + (number[1] - '0');
        if (!page || tile < 1 || tile > tilesPerPage) return nullptr;
        return tiles.tile(*page, tile);
    }

    bool breaksOffNow(const std::string& name) {
        if (!matchesAny(options.faultDropOnce, name)) return false;
        const std::lock_guard lock(faultMutex);
        return dropped.insert(name).second;
    }

    // The tile's share fault if it strikes this answer: a fault that strikes
    // every other answer counts the tile's answers.
    TileFault strikingFault(const std::string& name) {
        const TileFault fault = faultOf(options.faultShares, name);
        if (fault == TileFault::none || strikesEveryAnswer(fault)) return fault;
        const std::lock_guard lock(faultMutex);
        return answers[name]++ % 2 == 0 ? fault : TileFault::none;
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
    const std::shared_ptr<const std::string> viewer;
    const std::shared_ptr<const std::string> script;
    const std::string lastModified;
    const std::string redirectOrigin;
    StopSignal stop;
    RequestCounter requests;
    ConnectionCount connections;

    std::mutex faultMutex;
    std::set<std::string> dropped;              // tiles whose one break-off is done
    std::map<std::string, unsigned> answers;    // per tile with a fault on every other answer

    // Declared last: stopped and joined before anything it serves goes away.
    httplib::Server server;
    int boundPort = 0;
    std::string failure;
    std::atomic<bool> listenerDone{false};
    std::thread listener;
};

SampleSite::SampleSite(SiteOptions options) : impl_(std::make_unique<Impl>(std::move(options))) { impl_->start(); }

SampleSite::~SampleSite() = default;

bool SampleSite::running() const { return impl_->boundPort != 0; }

const std::string& SampleSite::failure() const { return impl_->failure; }

int SampleSite::port() const { return impl_->boundPort; }

std::string SampleSite::origin() const { return "http://" + std::string(loopback) + ":" + std::to_string(port()); }

const SiteOptions& SampleSite::options() const { return impl_->options; }

const Edition& SampleSite::edition() const { return impl_->edition; }

std::vector<std::uint8_t> SampleSite::tileBytes(std::string_view pageCode, int tile) const {
    const auto page = impl_->edition.findPage(pageCode);
    if (!page || tile < 1 || tile > tilesPerPage) return {};
    return impl_->tiles.tile(*page, tile)->png;
}

std::size_t SampleSite::requestCount(std::string_view target) const { return impl_->requests.count(target); }

std::size_t SampleSite::totalRequests() const { return impl_->requests.total(); }

std::map<std::string, std::size_t, std::less<>> SampleSite::requestCounts() const {
    return impl_->requests.snapshot();
}

void SampleSite::resetRequestCounts() { impl_->requests.reset(); }

bool SampleSite::waitUntilNoConnection(std::chrono::milliseconds timeout) {
    return impl_->connections.waitUntilNone(timeout);
}

}  // namespace pagiro::site
