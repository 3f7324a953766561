#pragma once
// The relays of an Ontrak ADU module and their schedules. The panels change a relay's mode and
// timings on the GUI thread while the reader applies them each cycle, so those fields are
// atomics; the cached positions belong to the reader (and to `close`, under the device lock).
#include "instruments/interfaces/interface.h"

#include <atomic>
#include <cmath>
#include <optional>

namespace selkora {

class Relay {
public:
    enum Mode { OFF = 0, ON = 1, HOURLY = 2, INTERVAL = 3 };

    explicit Relay(int id) : id(id) {}
    virtual ~Relay() = default;
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    const int id;
    std::atomic<int> mode{HOURLY};
    std::atomic<int> hourly_start_at{0};     // minute of the hour
    std::atomic<int> on_duration{10};        // minutes
    std::atomic<int> off_duration{30};       // minutes
    std::atomic<double> interval_start{NAN}; // seconds since 1970; NaN until set
    std::atomic<double> hourly_skip_before{0};

    // Forgets the interval start and the position last written.
    virtual void reset();
    // The position the mode asks for at `now` (true: closed). HOURLY counts minutes of the
    // local hour. ValueError for an unknown mode.
    bool wanted(double now) const;
    // Writes the wanted position when it differs from the last one written; returns it. A write
    // that fails leaves the cached position as it was.
    bool set(Interface& adu, double now);
    // Reads the position from the module ("RPK" id) into the cache; a missing reply clears it.
    std::optional<bool> read(Interface& adu);
    // Opens the relay ("RK" id) and caches it as open.
    void open_now(Interface& adu);
    std::optional<bool> cached() const { return cached_; }

protected:
    virtual void write(Interface& adu, bool closed, double now);
    static void send(Interface& adu, const char* command, int id);

    std::optional<bool> cached_;
};

// A two-wire valve: relays `id` and `id_b` always set opposite, both released `hold_on` seconds
// after each change; the valve keeps its position while both are released.
class CoupledExpiringRelay : public Relay {
public:
    static constexpr double HOLD_ON = 25;

    CoupledExpiringRelay(int id, int id_b) : Relay(id), id_b(id_b) {}

    const int id_b;
    double hold_on = HOLD_ON;

    void reset() override;
    std::optional<bool> cached_b() const { return cached_b_; }

protected:
    void write(Interface& adu, bool closed, double now) override;

private:
    std::optional<bool> cached_b_;
    std::optional<bool> trigger_;
    std::optional<double> hold_start_;
};

} // namespace selkora
