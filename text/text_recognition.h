#pragma once
// Recognises page images one at a time on a thread of its own, so nothing
// waits for it. Each page's result goes to its callback on that thread (the
// caller hands it to its own). Destroying it drops the waiting pages, stops
// the running one (a child process ends at once), and joins.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/failure.h"
#include "pages/page_text.h"
#include "text/recogniser.h"

namespace pagiro {

class TextRecognition {
public:
    // failure nullopt: text is the page's.
    using Done = std::function<void(std::optional<Failure> failure, PageText text)>;

    explicit TextRecognition(std::unique_ptr<Recogniser> recogniser);
    ~TextRecognition();
    TextRecognition(const TextRecognition&) = delete;
    TextRecognition& operator=(const TextRecognition&) = delete;

    void recognise(std::filesystem::path image, Done done);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace pagiro
