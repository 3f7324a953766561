/*
 * Lets one thread cut short another thread's wait on a device. An eventfd counter is the wake-up,
 * and it is polled alongside the device descriptor until one of them is ready or a steady-clock
 * deadline passes. deadline_after turns seconds into that deadline, and each poll works out the
 * milliseconds still left from it, so a retry never makes the wait longer.
 */
#include "instruments/interfaces/wake_up.h"

#include "common/errors.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace selkora {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll, rounded up so a wait never ends early.
int poll_timeout_ms(const Deadline& deadline) {
    // With no deadline, -1 makes poll wait without limit.
    if (!deadline)
        return -1;
    const auto left = *deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // Example: 1.2 ms left rounds up to 2.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace

Deadline deadline_after(std::optional<double> seconds) {
    if (!seconds)
        return std::nullopt;
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
}

// The descriptor is non-blocking, so set on a full counter and clear on an empty one return at
// once instead of blocking.
WakeUp::WakeUp() : event_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (event_fd_ < 0)
        throw IoError(std::string("Unable to create a wake-up descriptor: ") +
                      std::strerror(errno));
}

WakeUp::~WakeUp() {
    ::close(event_fd_);
}

void WakeUp::set() {
    const std::uint64_t one = 1;
    // A full counter is already set; nothing else can fail on a valid eventfd.
    [[maybe_unused]] const auto n = ::write(event_fd_, &one, sizeof one);
}

void WakeUp::clear() {
    std::uint64_t count = 0;
    // One read resets the eventfd counter to zero, however many sets came before it.
    [[maybe_unused]] const auto n = ::read(event_fd_, &count, sizeof count);
}

WakeUp::Wait WakeUp::wait(int fd, short events, Deadline deadline) const {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {event_fd_, POLLIN, 0}};
        const int n = ::poll(fds, 2, poll_timeout_ms(deadline));
        // A signal interrupted poll, so the loop polls again with the time that is left.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw InterfaceException(std::strerror(errno));
        // The wake-up is checked first, so a stop wins even when the device is also ready.
        if (fds[1].revents != 0)
            return Wait::woken;
        if (fds[0].revents != 0)
            return Wait::ready;
        // Nothing is ready: the wait ends only once the deadline has really passed, and otherwise
        // poll runs again.
        if (poll_timeout_ms(deadline) == 0)
            return Wait::timed_out;
    }
}

} // namespace selkora
