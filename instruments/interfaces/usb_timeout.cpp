/*
 * Converts the shared time-out between seconds and whole milliseconds, where a negative count
 * means that reads block.
 */
#include "instruments/interfaces/usb_timeout.h"

#include "common/errors.h"

#include <cmath>
#include <string>

namespace selkora {

std::optional<double> UsbTimeout::seconds() const {
    const long ms = ms_;
    return ms < 0 ? std::nullopt : std::optional(static_cast<double>(ms) / 1000.0);
}

void UsbTimeout::set_seconds(std::optional<double> seconds) {
    if (seconds && *seconds < 0)
        throw ValueError("Invalid time-out " + std::to_string(*seconds) + ".");
    // Example: 0.0004 s rounds to 0 ms, and nullopt stores -1.
    ms_ = seconds ? std::lround(*seconds * 1000.0) : -1;
}

} // namespace selkora
