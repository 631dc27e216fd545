/*
 * Turns a request for one tile into its HTTP answer. planRange reduces the parsed Range header to
 * one of three plans: whole, one part, or unsatisfiable. answerTile sets the status, validators
 * and Content-Range from that plan, then hands over the bytes either at once or through a content
 * provider. The provider serves the test modes: it can stop after half or a quarter of the
 * announced length, reset the connection, and pause between pieces while checking the stop signal.
 */
#include "tools/sample-site/tile_response.h"

#include <algorithm>

#include "tools/sample-site/connection_reset.h"

namespace pagiro::site {

RangePlan planRange(const httplib::Ranges& ranges, std::size_t size) {
    // No range, several ranges, or an empty file all fall back to a whole answer.
    if (ranges.size() != 1 || size == 0) return {};
    const auto [first, last] = ranges.front();
    const auto total = static_cast<ssize_t>(size);
    // Suffix form: with size 1000, "bytes=-300" arrives as (-1, 300) and plans offset 700, length
    // 300; a suffix longer than the file covers all of it.
    if (first < 0) {  // the last `last` bytes
        if (last <= 0) return {RangeAnswer::unsatisfiable, {}};
        const ssize_t length = std::min(last, total);
        return {RangeAnswer::part, {size - static_cast<std::size_t>(length), static_cast<std::size_t>(length)}};
    }
    // A reversed range such as 500-100 is ignored rather than refused.
    if (last >= 0 && last < first) return {};
    if (first >= total) return {RangeAnswer::unsatisfiable, {}};
    // An open or overlong end stops at the last byte: with size 1000, "900-" and "900-5000" both
    // give offset 900, length 100.
    const ssize_t end = (last < 0 || last >= total) ? total - 1 : last;
    return {RangeAnswer::part, {static_cast<std::size_t>(first), static_cast<std::size_t>(end - first + 1)}};
}

void answerTile(const httplib::Request& request, httplib::Response& response, std::shared_ptr<const Tile> tile,
                const TileAnswerRules& rules, const StopSignal& stop) {
    const std::size_t size = tile->png.size();
    RangePlan plan;
    if (!rules.ignoreRange) {
        const std::string validator = request.get_header_value("If-Range");
        // If-Range must equal the tile's ETag or the Last-Modified text exactly; any other
        // validator drops the range, and the whole tile is sent with 200.
        const bool current = validator.empty() || validator == tile->etag || validator == rules.lastModified;
        if (current) plan = planRange(request.ranges, size);
        response.set_header("Accept-Ranges", "bytes");
    }
    // The library parses Range before routing and would cut the body a second
    // time (without checking the range against the size); the answer is
    // decided here, so nothing is left for it to apply.
    const_cast<httplib::Request&>(request).ranges.clear();

    response.set_header("ETag", tile->etag);
    response.set_header("Last-Modified", rules.lastModified);
    ByteRange range{0, size};
    // The 416 answer carries no body and returns before any content is set.
    switch (plan.answer) {
        case RangeAnswer::unsatisfiable:
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        case RangeAnswer::part:
            range = plan.range;
            response.status = 206;
            response.set_header("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                                     std::to_string(range.offset + range.length - 1) + "/" +
                                                     std::to_string(size));
            break;
        case RangeAnswer::whole:
            response.status = 200;
            break;
    }

    // This points into the tile's PNG; the provider captures the tile so these bytes stay alive
    // after this call returns.
    const char* const body = reinterpret_cast<const char*>(tile->png.data()) + range.offset;
    if (rules.cut == Cut::none && rules.slow.count() <= 0) {
        response.set_content(body, range.length, "image/png");
        return;
    }
    // Content-Length promises the whole range; a cut answer stops short of it.
    constexpr std::size_t slowPieces = 10;
    // With length 1000, breakOff sends 500 bytes and reset sends 250; a one-byte range breaks off
    // before any byte is sent.
    const std::size_t sent = rules.cut == Cut::breakOff ? range.length / 2
                             : rules.cut == Cut::reset  ? range.length / 4
                                                        : range.length;
    const bool slow = rules.slow.count() > 0;
    // Slow answers write in tenths, rounded up: length 1000 and slow 2000 ms give pieces of 100
    // bytes with a 200 ms pause before each. Without slowness, the whole sent part is one write.
    const std::size_t piece = slow ? std::max<std::size_t>(1, (range.length + slowPieces - 1) / slowPieces) : sent;
    const auto pause = slow ? rules.slow / static_cast<int>(slowPieces) : std::chrono::milliseconds(0);
    response.set_content_provider(
        range.length, "image/png",
        [tile = std::move(tile), body, sent, piece, pause, cut = rules.cut, &stop, peer = request.remote_addr,
         port = request.remote_port](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // The library calls again at the next offset until the full length is reached or false
            // is returned; reaching sent ends the body short of Content-Length.
            if (offset < sent) {
                // When sleepFor reports false, the body ends here, without a reset.
                if (pause.count() > 0 && !stop.sleepFor(pause)) return false;
                return sink.write(body + offset, std::min(piece, sent - offset));
            }
            // Only the reset mode tears the connection down; breakOff just stops writing.
            if (cut == Cut::reset) resetConnection(peer, port);
            return false;
        });
}

}  // namespace pagiro::site
