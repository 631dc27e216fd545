#include "downloads/engine/event_delivery.h"

#include "base/os.h"

namespace pagiro {

EventDelivery::EventDelivery(DownloadBook& book, EngineListener& listener)
    : book_(book), listener_(listener), thread_([this] { deliverLoop(); }) {}

void EventDelivery::join() {
    if (thread_.joinable()) thread_.join();
}

void EventDelivery::deliverLoop() {
    nameThisThread("pagiro-events");
    while (const std::optional<EngineEvent> event = book_.nextEvent()) {
        // A listener that throws loses that event, not the engine.
        try {
            listener_.onEngineEvent(*event);
        } catch (...) {
        }
    }
}

}  // namespace pagiro
