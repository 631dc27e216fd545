#include "text/child_recogniser.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "base/file_system.h"
#include "base/os.h"
#include "text/answer.h"

namespace pagiro {
namespace {

// However many words a page has, its answer stops somewhere.
constexpr std::size_t maxAnswerBytes = 64 * 1024 * 1024;

// How often the watch looks at the child's clock.
constexpr std::chrono::milliseconds watchPeriod{200};

std::string seconds(std::chrono::milliseconds time) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " 秒";
}

// Watches one page's reading on a thread of its own and ends the channel
// (which wakes the wait for the answer) once the child overruns the
// deadline. Joined when it goes.
class PageWatch {
public:
    PageWatch(ChildId child, FileHandle channel, std::chrono::milliseconds processor, std::chrono::milliseconds wall)
        : thread_([this, child, channel, processor, wall](std::stop_token done) {
              watch(child, channel, processor, wall, done);
          }) {}

    // Why the page was ended, once it was.
    std::optional<Failure> overrun() {
        thread_.request_stop();
        thread_.join();
        return overrun_;
    }
    // Whether it was the clock's deadline.
    bool overranClock() const { return overranClock_; }

private:
    void watch(ChildId child, FileHandle channel, std::chrono::milliseconds processor, std::chrono::milliseconds wall,
               const std::stop_token& done) {
        const auto started = std::chrono::steady_clock::now();
        const std::optional<std::chrono::milliseconds> usedBefore = processorTimeOf(child);
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        while (!wake.wait_for(lock, done, watchPeriod, [] { return false; }) && !done.stop_requested()) {
            const auto used = processorTimeOf(child);
            if (usedBefore && used && *used - *usedBefore > processor) {
                overrun_ = Failure{Cause::timeout, "识别一页用了超过 " + seconds(processor) + " CPU 时间"};
            } else if (std::chrono::steady_clock::now() - started > wall) {
                overrun_ = Failure{Cause::timeout, "识别一页超过 " + seconds(wall) + " 没有结果"};
                overranClock_ = true;
            }
            if (overrun_) {
                endChannel(channel);
                return;
            }
        }
    }

    // Written by the thread before it ends.
    std::optional<Failure> overrun_;
    bool overranClock_ = false;
    std::jthread thread_;             // last: started once the rest is there
};

}  // namespace

struct ChildRecogniser::Child {
    ChildId id = ChildId::none;
    FileHandle channel = FileHandle::none;
    std::string pending;  // received beyond the last whole line

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (id == ChildId::none) return;
        endChannel(channel);
        killChild(id);
        reapChild(id);
        closeFile(channel);
    }

    // Reads the answer to the request sent into text or failure. False when
    // the child is of no more use: it ended, or its answer broke off or made
    // no sense.
    bool answer(PageText& text, std::optional<Failure>& failure) {
        AnswerReader reader;
        const auto ended = [&failure](const char* what) {
            failure = Failure{Cause::textNotRead, what};
            return false;
        };
        std::size_t total = 0;
        std::array<char, 64 * 1024> buffer{};
        while (true) {
            std::size_t newline = 0;
            while ((newline = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                if (reader.add(line) == AnswerReader::Step::complete) {
                    failure = reader.result();
                    if (!failure) text = reader.text();
                    return !reader.broken();
                }
            }
            if (pending.size() > AnswerReader::maxLineBytes) return ended("broken answer: a line too long");
            std::size_t received = 0;
            if (receiveSome(channel, buffer.data(), buffer.size(), received) || received == 0) {
                return ended("the recognising program ended");
            }
            total += received;
            if (total > maxAnswerBytes) return ended("broken answer: too long");
            pending.append(buffer.data(), received);
        }
    }
};

std::filesystem::path recognisingProgram() { return thisProgram().parent_path() / "pagiro-text"; }

ChildRecogniser::ChildRecogniser(std::filesystem::path program, PageDeadline deadline)
    : program_(std::move(program)), deadline_(deadline) {}

ChildRecogniser::~ChildRecogniser() = default;

std::optional<Failure> ChildRecogniser::recognise(const std::filesystem::path& image, PageText& text,
                                                  std::stop_token stop) {
    text = {};
    const std::string name = utf8FromPath(image);
    if (name.find_first_of("\r\n") != std::string::npos) return Failure{Cause::textNotRead, name};
    if (stop.stop_requested()) return Failure{Cause::cancelled, {}};
    if (!child_) {
        auto child = std::make_unique<Child>();
        if (auto failure = startChild(program_, {}, {"OMP_THREAD_LIMIT=1"}, child->id, child->channel)) {
            return Failure{Cause::textNotRead, describe(*failure)};
        }
        child_ = std::move(child);
    }
    std::optional<Failure> failure;
    bool sound = false;
    std::optional<Failure> overrun;
    {
        PageWatch watch(child_->id, child_->channel, deadline_.processor,
                        overranClock_ ? std::min(deadline_.wall, deadline_.wallAfterOverrun) : deadline_.wall);
        // Wakes the wait for the answer: the channel ends, and the child
        // with it below.
        const std::stop_callback onStop(stop, [channel = child_->channel] { endChannel(channel); });
        if (sendAll(child_->channel, name + "\n")) {
            failure = Failure{Cause::textNotRead, "the recognising program ended"};
        } else {
            sound = child_->answer(text, failure);
        }
        overrun = watch.overrun();
        if (watch.overranClock()) {
            overranClock_ = true;
        } else if (!overrun && !failure) {
            overranClock_ = false;
        }
    }
    if (stop.stop_requested() || overrun) {
        child_.reset();
        text = {};
        return stop.stop_requested() ? Failure{Cause::cancelled, {}} : *overrun;
    }
    // The next page gets a new child.
    if (!sound) child_.reset();
    return failure;
}

}  // namespace pagiro
