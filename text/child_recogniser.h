#pragma once
// Recognition by the recognising program (pagiro-text) in a child process,
// started at the first page and kept for the next: loading the Chinese model
// takes a while. OpenMP is held to one thread in the child's environment
// before the library starts (set later, it is too late) and the child runs
// at the lowest priority, so recognition never slows the download.
// A child that dies, or answers what cannot be read, fails that page; the
// next page starts a new one.

#include <filesystem>
#include <memory>

#include "text/recogniser.h"

namespace pagiro {

// The recognising program installed beside the running one.
std::filesystem::path recognisingProgram();

class ChildRecogniser : public Recogniser {
public:
    explicit ChildRecogniser(std::filesystem::path program = recognisingProgram());
    // Ends the child, at once.
    ~ChildRecogniser() override;
    ChildRecogniser(const ChildRecogniser&) = delete;
    ChildRecogniser& operator=(const ChildRecogniser&) = delete;

    // One page at a time. A stop request ends the child at once.
    std::optional<Failure> recognise(const std::filesystem::path& image, PageText& text,
                                     std::stop_token stop) override;

private:
    struct Child;
    std::filesystem::path program_;
    std::unique_ptr<Child> child_;
};

}  // namespace pagiro
