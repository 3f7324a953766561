#pragma once
// The time-out of both USB kinds: kept as whole milliseconds, as their libraries take it, and
// shown in seconds. Read by the reader thread while the GUI thread may set it.
#include <atomic>
#include <optional>

namespace selkora {

class UsbTimeout {
public:
    explicit UsbTimeout(long ms) : ms_(ms) {}

    // nullopt when reads block.
    std::optional<double> seconds() const;
    // Rounds to the nearest millisecond; nullopt blocks. ValueError when negative.
    void set_seconds(std::optional<double> seconds);
    // Negative when reads block.
    long ms() const { return ms_; }

private:
    std::atomic<long> ms_;
};

} // namespace selkora
