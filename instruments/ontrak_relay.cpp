/*
 * Turns each relay's schedule into SK (close) or RK (open) commands for the ADU module. wanted
 * derives the position from the mode and timings, and set hands it to write, which sends only when
 * it differs from the cached position. read refreshes that cache from the module's RPK reply. The
 * coupled variant drives a two-wire valve: on each change it releases one side, waits 10 ms,
 * closes the other, then releases both once hold_on seconds pass. A failing send throws before the
 * cache changes, so the next cycle writes again.
 */
#include "instruments/ontrak_relay.h"

#include "common/errors.h"
#include "instruments/interfaces/adu_interface.h"

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

namespace selkora {
namespace {

// The minute of the local hour (TZ honoured).
int local_minute(double now) {
    const auto seconds = static_cast<std::time_t>(std::floor(now));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local.tm_min;
}

} // namespace

void Relay::reset() {
    interval_start = NAN;
    cached_.reset();
}

bool Relay::wanted(double now) const {
    switch (mode.load()) {
    case ON:
        return true;
    case OFF:
        return false;
    case HOURLY: {
        const int m = local_minute(now);
        const int start = hourly_start_at, end = start + on_duration;
        // A slot that runs past the hour wraps: start 55 with 10 minutes on gives end 65, so
        // minutes 55–59 and 0–4 are on.
        const bool in_slot = end < 60 ? (start <= m && m < end) : (m >= start || m < end - 60);
        return in_slot && now > hourly_skip_before;
    }
    case INTERVAL: {
        const int period = on_duration + off_duration;
        // Without a period there is no "off" part: the relay stays closed.
        if (period <= 0)
            return true;
        const double start = std::isnan(interval_start.load()) ? now : interval_start.load();
        // Example: 10 on and 30 off give a period of 40; 50 minutes after start, fmod gives 10,
        // not below 10, so the relay is open.
        const double minutes = std::fmod((now - start) / 60, period);
        return (minutes < 0 ? minutes + period : minutes) < on_duration;
    }
    }
    throw ValueError("Invalid relay mode. Must be ON, OFF, HOURLY, or INTERVAL");
}

bool Relay::set(Interface& adu, double now) {
    const bool closed = wanted(now);
    write(adu, closed, now);
    return closed;
}

std::optional<bool> Relay::read(Interface& adu) {
    const auto value = adu_query(adu, "RPK" + std::to_string(id));
    // No reply or a value other than 0 or 1 empties the cache, so the next set writes again.
    if (value && (*value == 0 || *value == 1))
        cached_ = *value == 1;
    else
        cached_.reset();
    return cached_;
}

void Relay::open_now(Interface& adu) {
    send(adu, "RK", id);
    cached_ = false;
}

void Relay::write(Interface& adu, bool closed, double) {
    // An empty cache never equals a bool, so the first write always sends.
    if (cached_ == closed)
        return;
    send(adu, closed ? "SK" : "RK", id);
    cached_ = closed;
}

void Relay::send(Interface& adu, const char* command, int id) {
    const std::string text = command + std::to_string(id);
    if (adu.write(text) != text.size())
        throw InterfaceException("The ADU did not take the command " + text + ".");
}

void CoupledExpiringRelay::reset() {
    Relay::reset();
    cached_b_.reset();
    trigger_.reset();
    hold_start_.reset();
}

void CoupledExpiringRelay::write(Interface& adu, bool closed, double now) {
    using namespace std::chrono_literals;
    if (trigger_ != closed) {
        // Release one side before driving the other, so the two never pull together.
        send(adu, "RK", closed ? id_b : id);
        (closed ? cached_b_ : cached_) = false;
        std::this_thread::sleep_for(10ms);
        send(adu, "SK", closed ? id : id_b);
        (closed ? cached_ : cached_b_) = true;
        trigger_ = closed;
        hold_start_ = now;
    }
    // trigger_ keeps the last driven position, so both sides stay released until wanted changes.
    if (hold_start_ && now - *hold_start_ > hold_on) {
        if (cached_ == true) {
            send(adu, "RK", id);
            cached_ = false;
        }
        if (cached_b_ == true) {
            send(adu, "RK", id_b);
            cached_b_ = false;
        }
    }
}

} // namespace selkora
