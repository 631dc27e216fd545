// The recognising program's answer, read by the program that started it.
// Whatever it reads as a page's text is within the limits and, written
// again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "text/answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    AnswerReader reader;
    AnswerReader::Step step = AnswerReader::Step::more;
    // Feeds one line at a time, without its newline, until the reader stops asking for more or the
    // input runs out.
    while (step == AnswerReader::Step::more && !input.empty()) {
        const std::size_t newline = input.find('\n');
        step = reader.add(input.substr(0, newline));
        // A last piece with no newline is the rest of the input, so all of it is consumed.
        input.remove_prefix(newline == std::string_view::npos ? input.size() : newline + 1);
    }
    // An answer that did not complete, or whose reader reports a result, may hold blocks only
    // while still waiting for more.
    if (step != AnswerReader::Step::complete || reader.result()) {
        PAGIRO_FUZZ_CHECK(reader.text().blocks.empty() || step == AnswerReader::Step::more);
        return 0;
    }
    for (const TextBlock& block : reader.text().blocks) {
        for (const TextLine& line : block.lines) {
            for (const TextWord& word : line.words) {
                // Each accepted word is non-empty, within the reader's byte limit, UTF-8, at least
                // one unit wide and high, and has a confidence from 0 to 100.
                PAGIRO_FUZZ_CHECK(!word.text.empty() && word.text.size() <= AnswerReader::maxWordBytes);
                PAGIRO_FUZZ_CHECK(isValidUtf8(word.text));
                PAGIRO_FUZZ_CHECK(word.box.width >= 1 && word.box.height >= 1);
                PAGIRO_FUZZ_CHECK(word.confidence >= 0 && word.confidence <= 100);
            }
        }
    }
    // The written answer, read back line by line, must give no result and the same text.
    AnswerReader again;
    const std::string written = answerFor(reader.text());
    std::string_view rest = written;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        again.add(rest.substr(0, newline));
        rest.remove_prefix(newline + 1);
    }
    PAGIRO_FUZZ_CHECK(!again.result() && again.text() == reader.text());
    return 0;
}
