/*
 * Builds httplib response bodies for the sample site. One drips a text a byte at a time, one
 * repeats a start endlessly until stopped, and one pads a document to a set total with an HTML
 * comment. The comment is written by Filler, stretch by stretch, as each piece is asked for.
 */
#include "tools/sample-site/body_providers.h"

#include <algorithm>
#include <string_view>

namespace pagiro::site {
namespace {

constexpr std::size_t pieceSize = 64 * 1024;

// The comment that pads a document: an opening line, lines of x, a closing
// line. Any stretch of it can be written without building the rest.
class Filler {
public:
    static constexpr std::string_view opening = "<!--\n";
    static constexpr std::string_view closing = "-->\n";
    static constexpr std::size_t minimum = opening.size() + closing.size();

    explicit Filler(std::size_t size) : size_(size) {}
    std::size_t size() const { return size_; }

    // Bytes from..to (exclusive) of the comment.
    void append(std::string& out, std::size_t from, std::size_t to) const {
        static const std::string line = std::string(79, 'x') + "\n";
        const std::size_t linesEnd = size_ - closing.size();
        while (from < to) {
            std::size_t count = 0;
            if (from < opening.size()) {
                count = std::min(to, opening.size()) - from;
                out.append(opening.substr(from, count));
            } else if (from < linesEnd) {
                const std::size_t inLine = (from - opening.size()) % line.size();
                count = std::min({to, linesEnd, from + line.size() - inLine}) - from;
                out.append(line, inLine, count);
            } else {
                count = to - from;
                out.append(closing.substr(from - linesEnd, count));
            }
            from += count;
        }
    }

private:
    std::size_t size_;
};

}  // namespace

void setDrippedBody(httplib::Response& response, std::shared_ptr<const std::string> text, const char* contentType,
                    std::chrono::milliseconds perByte, const StopSignal& stop) {
    const std::size_t size = text->size();
    response.set_content_provider(size, contentType,
                                  [text = std::move(text), perByte, &stop](std::size_t offset, std::size_t,
                                                                           httplib::DataSink& sink) {
                                      // The requested length is ignored: each call sleeps perByte,
                                      // then writes the single byte at offset, and ends the body
                                      // when sleepFor returns false; stop is held by reference, so
                                      // it must outlive the response.
                                      if (!stop.sleepFor(perByte)) return false;
                                      return sink.write(text->data() + offset, 1);
                                  });
}

void setEndlessBody(httplib::Response& response, const std::vector<std::uint8_t>& start, const char* contentType,
                    const StopSignal& stop) {
    // Whole copies of the start, so piece after piece continues the cycle.
    auto piece = std::make_shared<std::string>();
    // A 3-byte start gives 21846 copies, 65538 bytes, so each piece ends where the cycle restarts;
    // an empty start gives zeros.
    if (start.empty()) {
        piece->assign(pieceSize, '\0');
    } else {
        while (piece->size() < pieceSize) piece->append(start.begin(), start.end());
    }
    response.status = 200;
    // Without a length the body ends only with the connection; say so.
    response.set_header("Connection", "close");
    response.set_content_provider(contentType, [piece, &stop](std::size_t, httplib::DataSink& sink) {
        if (stop.raised()) return false;
        return sink.write(piece->data(), piece->size());
    });
}

void setPaddedBody(httplib::Response& response, const std::string& document, std::size_t totalBytes,
                   const char* contentType) {
    // Too small to hold even the empty comment: the document goes unpadded, shorter than
    // totalBytes.
    if (totalBytes < document.size() + Filler::minimum) {
        response.set_content(document, contentType);
        return;
    }
    // Without "</body>", rfind gives npos and the minimum puts the filler after the whole
    // document, with an empty tail.
    const std::size_t split = std::min(document.size(), document.rfind("</body>"));
    auto head = std::make_shared<const std::string>(document.substr(0, split));
    auto tail = std::make_shared<const std::string>(document.substr(split));
    // The filler takes every byte the document lacks, so head, filler and tail add up to
    // totalBytes.
    const Filler filler(totalBytes - document.size());
    response.set_content_provider(
        totalBytes, contentType,
        [head, tail, filler](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Document positions: head, then the filler, then the tail.
            const std::size_t end = offset + std::min(length, pieceSize);
            const std::size_t fillerEnd = head->size() + filler.size();
            std::string piece;
            piece.reserve(end - offset);
            if (offset < head->size()) piece.append(*head, offset, std::min(end, head->size()) - offset);
            const std::size_t fillerFrom = std::max(offset, head->size());
            const std::size_t fillerTo = std::min(end, fillerEnd);
            if (fillerFrom < fillerTo) filler.append(piece, fillerFrom - head->size(), fillerTo - head->size());
            if (end > fillerEnd) {
                // The tail's offset is counted from where the filler ends, e.g. offset 1000 with
                // fillerEnd 990 starts the tail at 10.
                const std::size_t tailFrom = std::max(offset, fillerEnd) - fillerEnd;
                piece.append(*tail, tailFrom, end - fillerEnd - tailFrom);
            }
            return sink.write(piece.data(), piece.size());
        });
}

}  // namespace pagiro::site
