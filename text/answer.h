#pragma once
// What the recognising program answers for a page, one line at a time:
//
//   block                                  a block begins
//   line h | line v                        a line begins: horizontal or vertical
//   word LEFT TOP WIDTH HEIGHT CONF TEXT   a word of the line: its box in the
//                                          image's pixels, confidence 0-100,
//                                          its UTF-8 text (no spaces or controls)
//   done                                   the page's text is complete
//   failed CAUSE DETAIL                    the page could not be read (a cause's
//                                          record name; the detail to the end)
//
// The reader takes the answer as input from outside: every field is checked,
// every size bounded, and anything else ends the answer as broken.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "pages/page_text.h"

namespace pagiro {

// The answer for a page's text, or for a failure, as the program writes it.
std::string answerFor(const PageText& text);
std::string answerFor(const Failure& failure);

class AnswerReader {
public:
    static constexpr std::size_t maxLineBytes = 4096;
    static constexpr std::size_t maxWordBytes = 256;
    static constexpr std::size_t maxWords = 200'000;
    static constexpr int maxCoordinate = 1'000'000;

    enum class Step { more, complete };

    // One line, without its "\n". Once complete (the page's text, or the
    // program's failure, or a broken answer), result() says which; further
    // lines are broken.
    Step add(std::string_view line);
    // nullopt: text() is the page's text.
    const std::optional<Failure>& result() const { return result_; }
    const PageText& text() const { return text_; }
    // Whether the answer made no sense (result() says how).
    bool broken() const { return broken_; }

private:
    Step broken(std::string what);

    PageText text_;
    std::size_t words_ = 0;
    bool complete_ = false;
    bool broken_ = false;
    std::optional<Failure> result_;
};

}  // namespace pagiro
