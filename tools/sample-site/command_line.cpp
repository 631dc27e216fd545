/*
 * Turns the argument list into SiteOptions. Flags without a value are recognised first. Every
 * other flag is looked up by its part before '=' in a table of setters and takes its value from
 * after '=' or from the next argument. The setter parses and range-checks that value and writes
 * the field only when it is accepted. The first unknown flag, missing value or rejected value ends
 * parsing with an error, while --help only sets a flag and parsing goes on.
 */
#include "tools/sample-site/command_line.h"

#include <charconv>
#include <functional>
#include <map>

namespace pagiro::site {
namespace {

// The whole text must be a decimal int within [low, high]. "12" gives 12, while "12x", "", "+3"
// (from_chars takes no plus sign) and "-1" with low 0 give nullopt. A value too large for int also
// fails, through from_chars' error code.
std::optional<int> parseNumber(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Empty pieces are kept, so callers can reject them: "a,,b" gives "a", "", "b", and "" gives one
// empty piece.
std::vector<std::string_view> splitAtCommas(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return pieces;
        start = comma + 1;
    }
}

// Duplicate names merge in the set. The first empty name returns false, as in "A001," or "", and
// names added before it stay in the set.
bool addNames(std::set<std::string>& names, std::string_view list) {
    for (const std::string_view name : splitAtCommas(list)) {
        if (name.empty()) return false;
        names.emplace(name);
    }
    return true;
}

}  // namespace

const char* const commandLineUsage =
    "Usage: pagiro-sample-site [flags]\n"
    "Serves a sample edition (publication tsn) on 127.0.0.1.\n"
    "  --port N                port to listen on (default 8377; 0 picks a free one)\n"
    "  --sections N            number of sections, 1 to 26 (default 6)\n"
    "  --pages LIST            pages per section: N (pages 1 to N) or FIRST-LAST, comma-separated,\n"
    "                          one per section, the last repeating (default 12,8,8,4,4,4)\n"
    "  --hostile-names         add one-page sections named a/b, a_b, 要闻 (again), .., CON,\n"
    "                          a 300-byte name and 𠀀版 (a character outside GBK)\n"
    "  --date YYYYMMDD         the edition's date (default 20261212); another date is another\n"
    "                          edition, with tiles of its own\n"
    "  --tile-kb N             approximate size of a full tile in KB (default 40: 256 x 256;\n"
    "                          the last column and the last row are smaller)\n"
    "  --threads N             requests served at once (default 32)\n"
    "  --no-tile-cache         paint every tile on every request instead of keeping it\n"
    "  --quiet                 no request log on stderr\n"
    "  --latency-ms N          every response waits N ms before its first byte (default 0)\n"
    "  --drip-viewer-ms N      the viewer page and the section script come one byte every N ms\n"
    "  --huge-page-mb N        page documents are padded to N MiB\n"
    "  --redirect-tiles-to O   tiles answer 302 to the same path on origin O (http://host:port)\n"
    "  --fault-no-marker=P     page P (e.g. A003) has no tile prefix in its document\n"
    "  --fault-404=T           tile T (e.g. A001_05) answers 404\n"
    "  --fault-drop-once=T     the first answer for tile T breaks off in the middle of the body\n"
    "  --endless-tile=T        tile T answers 200 without a length and sends bytes until the client\n"
    "                          hangs up\n"
    "  --fault-ignore-range    tiles ignore Range and always come whole\n"
    "  --fault-share LIST      faults on a share of all tiles, chosen by tile name: KIND=PERCENT,\n"
    "                          comma-separated, kinds drop (half the body, then close), reset\n"
    "                          (a quarter, then a reset), 404, 503 (with Retry-After: 1) and slow;\n"
    "                          drop, reset and 503 strike every other answer of a tile, 404 and\n"
    "                          slow every answer (e.g. drop=3,reset=2,404=1,503=2,slow=1)\n"
    "  --slow-tile-ms N        a slow tile's body takes N ms (default 2000)\n"
    "  The page and tile flags take comma-separated lists, may be repeated, and accept the\n"
    "  wildcards * and ? (--fault-404='*_05' is tile 5 of every page).\n"
    "  /pristine/tiles/... serves every tile as it is, whatever the faults.\n";

// "N" means pages 1 to N and "FIRST-LAST" a range. First must be at least 1, but last may be 0 or
// below first, giving a section without pages. "12,5-9" gives {1,12},{5,9}, while "-5" fails
// because its empty first part is no number.
std::optional<std::vector<PageRange>> parsePageRanges(std::string_view text) {
    std::vector<PageRange> ranges;
    for (const std::string_view piece : splitAtCommas(text)) {
        const std::size_t dash = piece.find('-');
        if (dash == std::string_view::npos) {
            const auto last = parseNumber(piece, 0, maxPage);
            if (!last) return std::nullopt;
            ranges.push_back({1, *last});
        } else {
            const auto first = parseNumber(piece.substr(0, dash), 1, maxPage);
            const auto last = parseNumber(piece.substr(dash + 1), 0, maxPage);
            if (!first || !last) return std::nullopt;
            ranges.push_back({*first, *last});
        }
    }
    return ranges;
}

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    SiteOptions& options = result.options;
    options.port = defaultPort;

    // Each setter holds its target field by reference; the table and result both live only in this
    // call, so the references stay valid while it parses.
    auto number = [](int& target, int low, int high) {
        return [&target, low, high](std::string_view value) {
            const auto parsed = parseNumber(value, low, high);
            if (parsed) target = *parsed;
            return parsed.has_value();
        };
    };
    using Setter = std::function<bool(std::string_view)>;
    // std::less<> lets find take the string_view flag name without building a std::string.
    const std::map<std::string_view, Setter, std::less<>> valued = {
        {"--port", number(options.port, 0, 65535)},
        {"--sections", number(options.sections, 1, maxSections)},
        {"--latency-ms", number(options.latencyMs, 0, 600000)},
        {"--drip-viewer-ms", number(options.dripViewerMs, 0, 600000)},
        {"--huge-page-mb", number(options.hugePageMb, 0, 4096)},
        {"--redirect-tiles-to",
         [&](std::string_view value) {
             // Only the scheme is checked; the rest of the origin is kept as given.
             if (!value.starts_with("http://") && !value.starts_with("https://")) return false;
             options.redirectTilesTo = value;
             return true;
         }},
        {"--tile-kb", number(options.tileKb, 1, 4096)},
        {"--date",
         [&](std::string_view value) {
             // Eight digits, as the site's own dates.
             if (value.size() != 8 || value.find_first_not_of("0123456789") != std::string_view::npos) return false;
             options.date = value;
             return true;
         }},
        {"--threads", number(options.threads, 1, 1024)},
        {"--pages",
         [&](std::string_view value) {
             auto ranges = parsePageRanges(value);
             if (ranges) options.pages = std::move(*ranges);
             return ranges.has_value();
         }},
        {"--fault-no-marker", [&](std::string_view value) { return addNames(options.faultNoMarker, value); }},
        {"--fault-404", [&](std::string_view value) { return addNames(options.fault404, value); }},
        {"--fault-drop-once", [&](std::string_view value) { return addNames(options.faultDropOnce, value); }},
        {"--endless-tile", [&](std::string_view value) { return addNames(options.endlessTiles, value); }},
        {"--fault-share",
         [&](std::string_view value) {
             // The options change only when the whole list parses.
             auto shares = parseFaultShares(value);
             if (shares) options.faultShares = *shares;
             return shares.has_value();
         }},
        {"--slow-tile-ms", number(options.slowTileMs, 0, 600000)},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Help does not end parsing: later flags are still checked, and an error among them is
        // still reported.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        if (arg == "--quiet") {
            options.logRequests = false;
            continue;
        }
        if (arg == "--no-tile-cache") {
            options.keepTiles = false;
            continue;
        }
        if (arg == "--fault-ignore-range") {
            options.faultIgnoreRange = true;
            continue;
        }
        if (arg == "--hostile-names") {
            options.hostileNames = true;
            continue;
        }
        // "--port=80" splits into name "--port" and value "80". A switch written with a value,
        // such as "--quiet=1", has no setter and is an unknown flag.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const auto setter = valued.find(name);
        if (setter == valued.end()) {
            result.error = "unknown flag " + std::string(arg);
            return result;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is consumed as the value even when it starts with "--", so "--port
            // --quiet" gives a bad value for --port.
            value = args[++i];
        } else {
            result.error = std::string(name) + " needs a value";
            return result;
        }
        // An empty value from "--date=" reaches the setter and is rejected by it, like any other
        // bad value.
        if (!setter->second(value)) {
            result.error = "bad value for " + std::string(name) + ": " + std::string(value);
            return result;
        }
    }
    return result;
}

}  // namespace pagiro::site
