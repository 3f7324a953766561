#pragma once
// The driver of Ontrak ADU modules (ADU100, ADU200, ADU208, ADU222) on a flow-through system:
// relays drive switch valves and pumps on schedules, event counters read flow meters, and the
// ADU100's analog inputs are read. Its own loop polls the module twice a second, logs and shows
// each reading, and raises a low-flow alarm when the flow stays low.
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"
#include "instruments/ontrak_relay.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace selkora {

// One reading of the module.
struct ADUPacket {
    std::vector<bool> relays;
    std::vector<double> event_counter_values;     // counts; NaN when unanswered
    std::vector<double> event_counter_timestamps; // read times, seconds since 1970
    std::vector<double> analog_values;            // ADC counts; NaN when unanswered

    bool empty() const {
        return relays.empty() && event_counter_values.empty() && analog_values.empty();
    }
    // Relays as True/False, then each counter's read time and value, then the analog counts.
    std::string text() const;
};

class Ontrak : public Instrument, public InstrumentGuiMembers {
public:
    static constexpr int VENDOR_ID = 2567;
    static constexpr double ADC_FULL_SCALE = 65535;
    static constexpr double LITERS_PER_GALLON = 3.78541;
    static constexpr double REFRESH_RATE = 2;
    static constexpr double SELF_CALIBRATION_INTERVAL = 3600;
    static constexpr int LOW_FLOW_READINGS = 120;
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;
    static const std::vector<std::string> MODELS;

    Ontrak(std::string uuid, Map cfg, InstrumentSignals& signal);
    ~Ontrak() override;

    void setup(const Map& cfg) override;
    void setup_interface(const Map& cfg) override;
    void open(const Map& parameters) override;
    // Switches pumps off on the wire (relay modes unchanged), then closes.
    void close(bool wait_thread_join = true) override;
    void run() override;
    void init_interface() override;
    List parse(std::string_view packet) override;
    void handle_data(const List& data, double timestamp) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }

    // One poll, under the device lock: relays, counters, analog channels.
    ADUPacket poll();

    std::vector<int> relays_enabled;
    std::array<std::optional<std::string>, 4> relays_gui_mode;
    // Shared with the panels, which change modes and timings.
    std::array<std::shared_ptr<Relay>, 4> relays;
    std::vector<int> event_counter_channels;
    std::vector<double> event_counter_k_factors;
    bool low_flow_alarm_enabled = true;
    std::vector<int> analog_channels;
    std::vector<int> analog_gains;

    bool low_flow_alarm_on() const { return alarm_on_; }

private:
    std::vector<bool> set_relays(double now);
    void read_event_counters(ADUPacket& packet);
    void read_analog(ADUPacket& packet);
    std::optional<std::int64_t> query(const std::string& command,
                                      const std::function<void()>& on_written = {});
    void update_low_flow_alarm(const std::vector<double>& flows);
    List aux_values(const List& data, const std::vector<double>& flows) const;
    // Cycles are paced on a steady clock: a step of the wall clock (or of a test's clock) neither
    // stalls nor hurries the polling.
    void sleep_until(std::chrono::steady_clock::time_point deadline) const;

    std::mutex device_mutex_;         // one exchange (command and reply, a coupled sequence)
    bool pumps_switched_off_ = false; // no relay command after close's pump-off
    bool any_reply_ = false;          // this cycle heard the module
    std::vector<double> previous_read_times_;
    std::optional<double> last_self_calibration_;
    bool alarm_started_ = false;
    bool alarm_on_ = false;
    int low_count_ = 0;
    int not_low_count_ = 0;
};

} // namespace selkora
