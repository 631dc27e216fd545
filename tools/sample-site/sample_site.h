#pragma once
// A complete sample edition served over HTTP on 127.0.0.1, from a thread of its
// own: the viewer page, the section script, one viewer document per page and
// 42 PNG tiles per page. Serving starts in the constructor and stops in the
// destructor. Tests and benchmarks run it in-process; pagiro-sample-site is
// the same object behind a command line.

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample-site/edition.h"
#include "tools/sample-site/site_options.h"

namespace pagiro::site {

class SampleSite {
public:
    explicit SampleSite(SiteOptions options = {});
    ~SampleSite();
    SampleSite(const SampleSite&) = delete;
    SampleSite& operator=(const SampleSite&) = delete;

    // False when the port could not be bound or the fonts the pages are set
    // in are missing; nothing is served then, and failure() says which.
    bool running() const;
    const std::string& failure() const;
    // The bound port (the chosen one for port 0); 0 when not running.
    int port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    std::string origin() const;
    std::string url(std::string_view path) const { return origin() + std::string(path); }

    const SiteOptions& options() const;
    const Edition& edition() const;
    const std::vector<SiteSection>& sections() const { return edition().sections(); }

    // Exactly what is served for tile 1..42 of a page ("A001"); empty for a
    // page or tile that does not exist. Paints the tile if nobody asked yet.
    std::vector<std::uint8_t> tileBytes(std::string_view pageCode, int tile) const;

    // How many requests arrived for a request target, the path and query as
    // the client sent them (tilePath(...), pageDocumentPath(...)): every
    // request, whatever its answer, counted as it arrives.
    std::size_t requestCount(std::string_view target) const;
    std::size_t totalRequests() const;
    std::map<std::string, std::size_t, std::less<>> requestCounts() const;
    void resetRequestCounts();
    // Until every connection is closed, those still waiting to be accepted
    // included: once the clients have gone, every request they sent has been
    // counted. false after timeout.
    bool waitUntilNoConnection(std::chrono::milliseconds timeout);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pagiro::site
