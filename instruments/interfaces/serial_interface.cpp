/*
 * Serial port I/O on a non-blocking POSIX descriptor. `open` parses the settings, opens and locks
 * the device, applies termios and only then publishes the descriptor. Reads and writes wait in
 * `wake_.wait` beside the wake-up descriptor, so `stop` or `close` can end a pending operation at
 * once. Reads and writes hold `mutex_` shared, while `open` and `close` hold it alone. `close`
 * sets the wake-up before it locks, so a waiting reader first drops its shared lock. The time-out
 * is kept as atomic seconds, where a negative value means block.
 */
#include "instruments/interfaces/serial_interface.h"

#include "common/errors.h"
#include "instruments/interfaces/serial_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace selkora {

namespace {

// Reads `errno`, so it must be called straight after the failing call, before anything else can
// overwrite it.
[[noreturn]] void fail_with_errno() {
    throw InterfaceException(std::strerror(errno));
}

// Opens the device and locks it against a second program; IoError with the reason.
int open_port(const std::string& port) {
    // O_NONBLOCK makes read and write return EAGAIN instead of blocking, because all waiting is
    // done in poll; O_NOCTTY keeps the port from becoming the controlling terminal.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw IoError("Could not open port " + port + ": " + std::strerror(errno));
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; flock is advisory, so
    // it only excludes programs that also take it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw IoError("Port " + port + " is in use by another program.");
    }
    return fd;
}

} // namespace

SerialInterface::~SerialInterface() {
    close();
}

// Maps the stored negative value back to nullopt, meaning a blocking read.
std::optional<double> SerialInterface::timeout() const {
    const double seconds = timeout_;
    return seconds < 0 ? std::nullopt : std::optional(seconds);
}

void SerialInterface::set_timeout(std::optional<double> seconds) {
    if (seconds && *seconds < 0)
        throw ValueError("Invalid time-out " + std::to_string(*seconds) + ".");
    // nullopt is stored as -1; zero is kept and gives a deadline that has already passed.
    timeout_ = seconds.value_or(-1);
}

std::string SerialInterface::name() const {
    std::shared_lock lock(mutex_);
    return fd_ < 0 ? "com" : "com:" + port_;
}

// Parsing comes before `close`, so bad parameters throw and leave the current port open. `wake_`
// is cleared because the `close` just made left it set, and it would otherwise end the first wait
// at once.
void SerialInterface::open(const Map& parameters) {
    const SerialSettings settings = parse_serial_settings(parameters);
    close();
    std::unique_lock lock(mutex_);
    int fd = -1;
    try {
        fd = open_port(settings.port);
        apply_serial_settings(fd, settings);
    } catch (const IoError& error) {
        // `fd` is still -1 when `open_port` itself threw, and `open_port` has already closed
        // anything it opened.
        if (fd >= 0)
            ::close(fd);
        throw InterfaceException("Unable to connect port " + settings.port + ".\n" + error.what());
    }
    fd_ = fd;
    port_ = settings.port;
    set_timeout(settings.timeout);
    wake_.clear();
    open_ = true;
}

void SerialInterface::init() {
    std::shared_lock lock(mutex_);
    require_open();
    if (::tcflush(fd_, TCIOFLUSH) != 0)
        fail_with_errno();
    // Bytes the driver had not yet handed over when the buffers were flushed.
    char buffer[4096];
    // Reads until a read returns no bytes. With VMIN and VTIME 0 on a non-blocking descriptor,
    // that happens as soon as nothing is left.
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
}

void SerialInterface::stop() {
    wake_.set();
}

void SerialInterface::close() {
    // The wake-up is set before the exclusive lock, so a read or write waiting in poll returns and
    // drops its shared lock. Without it, `close` would wait for the time-out, or forever on a
    // blocking wait.
    wake_.set();
    std::unique_lock lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    open_ = false;
}

std::string SerialInterface::read(std::optional<std::size_t> size) {
    std::shared_lock lock(mutex_);
    require_open();
    // Example: with 0 bytes waiting the limit becomes 1, so the call waits up to the time-out for
    // a single byte.
    return collect(size.value_or(std::max<std::size_t>(bytes_waiting(), 1)), {});
}

std::string SerialInterface::read_until(std::string_view expected,
                                        std::optional<std::size_t> size) {
    std::shared_lock lock(mutex_);
    require_open();
    // Without a size the limit never binds, so only `expected`, the time-out or `stop` ends the
    // read.
    return collect(size.value_or(std::numeric_limits<std::size_t>::max()), expected);
}

std::size_t SerialInterface::write(std::string_view data) {
    std::shared_lock lock(mutex_);
    require_open();
    std::size_t written = 0;
    // Partial writes resume at `written`. A write is not bound by the time-out; `stop` returns
    // only the count sent so far.
    while (written < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            fail_with_errno();
        // The output queue is full: wait for room, unless `stop` cancels the write.
        if (wake_.wait(fd_, POLLOUT, std::nullopt) == WakeUp::Wait::woken)
            break;
    }
    return written;
}

void SerialInterface::require_open() const {
    if (fd_ < 0)
        throw InterfaceException("Port is not open.");
}

std::size_t SerialInterface::bytes_waiting() const {
    int count = 0;
    // FIONREAD gives the number of bytes the driver holds that a read would return now.
    if (::ioctl(fd_, FIONREAD, &count) != 0)
        fail_with_errno();
    return static_cast<std::size_t>(count);
}

std::string SerialInterface::collect(std::size_t limit, std::string_view expected) {
    // One deadline covers the whole call, not each chunk, so a trickle of bytes cannot stretch the
    // read beyond the time-out.
    const Deadline deadline = deadline_after(timeout());
    std::string data;
    char buffer[4096];
    // The loop ends when `limit` is reached, or when the wait is not `ready` because the deadline
    // passed or the wake-up was set. Example: limit 10000 with no `expected` reads chunks of 4096,
    // 4096 and 1808.
    while (data.size() < limit && wake_.wait(fd_, POLLIN, deadline) == WakeUp::Wait::ready) {
        // Past the expected sequence lie the next read's bytes, so it is sought byte by byte.
        const std::size_t wanted =
            expected.empty() ? std::min(limit - data.size(), sizeof buffer) : 1;
        const ssize_t n = ::read(fd_, buffer, wanted);
        // poll can report readiness that a read then does not see; the loop just waits again.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n < 0)
            fail_with_errno();
        // A zero read right after poll reported input is taken as a vanished device rather than
        // silence.
        if (n == 0)
            throw InterfaceException(
                "The port reported data but none could be read; the device may be disconnected.");
        data.append(buffer, static_cast<std::size_t>(n));
        if (!expected.empty() && data.ends_with(expected))
            break;
    }
    return data;
}

} // namespace selkora
