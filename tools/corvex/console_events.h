#pragma once
// What the Corvex driver reports, from its reader thread, to the headless console waiting on the
// main thread: judged replies, listings, downloads, progress and warnings, in arrival order.
#include "instruments/signals.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace selkora::corvex_console {

struct Event {
    enum class Kind { status, list, dump, progress, warning };
    Kind kind;
    std::string text; // the command of a status, the text of a warning
    bool ok = false;
    long long number = 0; // bytes of a dump or of progress
};

class Events {
public:
    explicit Events(CorvexSignals& signal_set);
    // The next event, or nullopt when none came within `seconds`.
    std::optional<Event> next(double seconds);

private:
    void push(Event event);

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Event> events_;
};

} // namespace selkora::corvex_console
