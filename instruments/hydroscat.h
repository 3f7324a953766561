#pragma once
// The driver of HydroScat backscattering sensors and fluorometers on a serial port: it sets the
// instrument's clock and sampling, starts it once the port opens and stops it before the port
// closes, calibrates D and T packets, keeps the supply voltage of H packets, plots the chosen
// channels and the backscattering spectrum, and logs products under an optional calibration
// header.
#include "codecs/hydroscat/hydroscat.h"
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace selkora {

class HydroScat : public Instrument, public InstrumentGuiMembers {
public:
    enum class State { IDLE, START, RUNNING, STOP };
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;
    static const char* state_name(State state);

    HydroScat(std::string uuid, Map cfg, InstrumentSignals& signal);
    ~HydroScat() override;

    void setup(const Map& cfg) override;
    // Lets the reader stop a running instrument and wait for its answer, then closes the port.
    void close(bool wait_thread_join = true) override;
    void init_interface() override;
    void write_to_interface() override;
    // [Time (spreadsheet days), Depth, one value per channel] for a D or T packet while running.
    List parse(std::string_view packet) override;
    void handle_data(const List& data, double timestamp) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }
    void update_active_timeseries_variables(const std::string& name, bool state) override;

    State state() const { return state_; }
    State previous_state() const { return previous_state_; }
    bool output_cal_header() const { return output_cal_header_; }
    // The instrument's own library object (rebuilt on each setup).
    const hydroscat::HydroScat& hydroscat() const { return *hydroscat_; }

    bool active_timeseries_variables_reset = false;

private:
    class PortChannel;

    void change_state(State state);
    // Changes the state only when it is `from`, as one step; true when it did.
    bool change_state_from(State from, State to);
    // Hands bytes the library read past its last line back to the packet buffer.
    void reclaim_partial_line();
    Map validated_entry(const Map& cfg, hydroscat::Calibration& calibration,
                        hydroscat::Settings& settings);

    std::unique_ptr<PortChannel> channel_;
    std::unique_ptr<hydroscat::HydroScat> hydroscat_;
    std::atomic<State> state_{State::IDLE};
    std::atomic<State> previous_state_{State::IDLE};
    std::mutex state_mutex_;
    std::condition_variable state_changed_;
    std::atomic<std::thread::id> reader_id_;
    bool output_cal_header_ = false;
    std::vector<std::string> channel_names_;
    std::vector<bool> active_;                // per products variable
    std::vector<std::size_t> spectrum_order_; // channel indices of the bb channels, by wavelength
};

} // namespace selkora
