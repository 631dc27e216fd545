#include "tools/sample-site/tile_response.h"

#include <algorithm>

namespace pagiro::site {

RangePlan planRange(const httplib::Ranges& ranges, std::size_t size) {
    if (ranges.size() != 1 || size == 0) return {};
    const auto [first, last] = ranges.front();
    const auto total = static_cast<ssize_t>(size);
    if (first < 0) {  // the last `last` bytes
        if (last <= 0) return {RangeAnswer::unsatisfiable, {}};
        const ssize_t length = std::min(last, total);
        return {RangeAnswer::part, {size - static_cast<std::size_t>(length), static_cast<std::size_t>(length)}};
    }
    if (last >= 0 && last < first) return {};
    if (first >= total) return {RangeAnswer::unsatisfiable, {}};
    const ssize_t end = (last < 0 || last >= total) ? total - 1 : last;
    return {RangeAnswer::part, {static_cast<std::size_t>(first), static_cast<std::size_t>(end - first + 1)}};
}

void answerTile(const httplib::Request& request, httplib::Response& response, std::shared_ptr<const Tile> tile,
                const TileAnswerRules& rules) {
    const std::size_t size = tile->png.size();
    RangePlan plan;
    if (!rules.ignoreRange) {
        const std::string validator = request.get_header_value("If-Range");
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

    const char* const body = reinterpret_cast<const char*>(tile->png.data()) + range.offset;
    if (!rules.breakOff) {
        response.set_content(body, range.length, "image/png");
        return;
    }
    // Content-Length promises the whole range; the connection closes after half.
    const std::size_t half = range.length / 2;
    response.set_content_provider(
        range.length, "image/png",
        [tile = std::move(tile), body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < half) sink.write(body + offset, half - offset);
            return false;
        });
}

}  // namespace pagiro::site
