#pragma once
// The wake-up descriptor of a port or socket: `stop` on the GUI thread sets it, and every wait on
// the device polls it beside the device, so a read or write pending on the reader thread returns
// at once instead of at the end of its time-out.
#include <chrono>
#include <optional>

namespace selkora {

// When a wait ends; nullopt waits without limit.
using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// The deadline of a wait of `seconds` starting now; nullopt (block) gives no deadline.
Deadline deadline_after(std::optional<double> seconds);

class WakeUp {
public:
    enum class Wait { ready, timed_out, woken };

    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    // Releases every wait, pending and later ones, until `clear`: a reader loop that reads more
    // than once per turn is released by each of its reads.
    void set();
    void clear();

    // Waits until `fd` reports `events`, the deadline passes or the wake-up is set. A hang-up or
    // error of `fd` counts as ready, so that the following read or write reports it.
    Wait wait(int fd, short events, Deadline deadline) const;

private:
    int event_fd_;
};

} // namespace selkora
