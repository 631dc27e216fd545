#pragma once
// What recognises a page's text: the recognising program in a child process,
// or a stand-in in tests.

#include <filesystem>
#include <optional>
#include <stop_token>

#include "base/failure.h"
#include "pages/page_text.h"

namespace pagiro {

class Recogniser {
public:
    virtual ~Recogniser() = default;
    // The text of the page image; once stop is requested it gives up soon
    // (cancelled). nullopt on success.
    virtual std::optional<Failure> recognise(const std::filesystem::path& image, PageText& text,
                                             std::stop_token stop) = 0;
};

}  // namespace pagiro
