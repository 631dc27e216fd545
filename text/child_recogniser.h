#pragma once
// Recognition by the recognising program (pagiro-text) in a child process,
// started at the first page and kept for the next: loading the Chinese model
// takes a while. OpenMP is held to one thread in the child's environment
// before the library starts (set later, it is too late) and the child runs
// at the lowest priority, so recognition never slows the download.
// A child that dies, or answers what cannot be read, fails that page; the
// next page starts a new one. So does a child that overruns a page's
// deadline: it is ended, whether it spins on a page it cannot lay out or
// stopped answering at all, so a run never waits on it for ever.

#include <chrono>
#include <filesystem>
#include <memory>

#include "text/recogniser.h"

namespace pagiro {

// The recognising program installed beside the running one.
std::filesystem::path recognisingProgram();

// How long a page may take: the child's processor time, and the time on the
// clock. A page of the sample site (1716 x 1430) takes 6-7 s of CPU, 11 s
// with the model's loading; one of 10 million pixels 36 s, so the largest
// the recogniser reads (16 million) about a minute: three minutes leave room
// for a page three times as hard as that. The clock's deadline is longer
// still: a child at the lowest priority gets no time at all while a busy
// machine's cores are taken, and a page took 4 minutes there.
struct PageDeadline {
    std::chrono::milliseconds processor = std::chrono::minutes(3);
    std::chrono::milliseconds wall = std::chrono::minutes(10);
    // The clock's deadline of the pages after one that overran it, until a
    // page is read again: a recogniser that does not answer (or a machine
    // that leaves it no time) then costs the run one deadline, not one a
    // page. Their texts are read by a later run.
    std::chrono::milliseconds wallAfterOverrun = std::chrono::seconds(30);
};

class ChildRecogniser : public Recogniser {
public:
    explicit ChildRecogniser(std::filesystem::path program = recognisingProgram(), PageDeadline deadline = {});
    // Ends the child, at once.
    ~ChildRecogniser() override;
    ChildRecogniser(const ChildRecogniser&) = delete;
    ChildRecogniser& operator=(const ChildRecogniser&) = delete;

    // One page at a time. A stop request ends the child at once; a page over
    // its deadline fails (timeout) and ends the child.
    std::optional<Failure> recognise(const std::filesystem::path& image, PageText& text,
                                     std::stop_token stop) override;

private:
    struct Child;
    std::filesystem::path program_;
    PageDeadline deadline_;
    bool overranClock_ = false;  // the last page overran the clock's deadline
    std::unique_ptr<Child> child_;
};

}  // namespace pagiro
