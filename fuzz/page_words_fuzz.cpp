// A page's words file, read back after a restart. Whatever it reads as a
// page's words is within the limits and, written again, reads back the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "pages/page_words_alto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    PageText text;
    if (parseAlto(input, text)) {
        PAGIRO_FUZZ_CHECK(text.blocks.empty());
        return 0;
    }
    std::size_t words = 0;
    for (const TextBlock& block : text.blocks) {
        for (const TextLine& line : block.lines) {
            for (const TextWord& word : line.words) {
                ++words;
                PAGIRO_FUZZ_CHECK(!word.text.empty() && word.text.size() <= PageWordsLimits::maxWordBytes);
                PAGIRO_FUZZ_CHECK(isValidUtf8(word.text));
                PAGIRO_FUZZ_CHECK(word.box.left >= 0 && word.box.top >= 0);
                PAGIRO_FUZZ_CHECK(word.box.width >= 1 && word.box.height >= 1);
                PAGIRO_FUZZ_CHECK(word.box.width <= PageWordsLimits::maxCoordinate);
                PAGIRO_FUZZ_CHECK(word.confidence >= 0 && word.confidence <= 100);
            }
        }
    }
    PAGIRO_FUZZ_CHECK(words <= PageWordsLimits::maxWords);
    PageText again;
    PAGIRO_FUZZ_CHECK(!parseAlto(altoFor(text, 100, 200), again) && again == text);
    return 0;
}
