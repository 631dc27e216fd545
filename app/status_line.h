#pragma once
// The window's status texts, made from what the program tells: each event
// has its own words, and a finished listing blinks its final text three
// times. The window and the tests show the same texts through it.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/app_events.h"
#include "app/ui.h"

namespace pagiro {

class StatusLine {
public:
    // show: puts a text in the status bar; timers come from ui.
    StatusLine(Ui& ui, std::function<void(const std::string&)> show,
               std::chrono::milliseconds blinkPause = std::chrono::milliseconds(300));

    void onEvent(const AppEvent& event);

private:
    void blink(int remaining);

    Ui& ui_;
    const std::function<void(const std::string&)> show_;
    const std::chrono::milliseconds blinkPause_;
    std::unique_ptr<Timer> blinkTimer_;
};

}  // namespace pagiro
