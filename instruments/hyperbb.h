#pragma once
// The driver of HyperBB hyperspectral backscattering sensors: started with a scan command, one
// ASCII line per wavelength measured, calibrated with a plaque and a temperature calibration
// into beta_u and bb, the spectrum rebuilt wavelength by wavelength, a chosen subset of
// wavelengths plotted, logged raw as text and as products.
#include "codecs/hyperbb/parser.h"
#include "instruments/channel_selection.h"
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"

#include <optional>
#include <string>
#include <vector>

namespace selkora {

class HyperBB : public Instrument, public InstrumentGuiMembers {
public:
    using HyperBBParser = ::hyperbb::HyperBBParser;
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;

    HyperBB(std::string uuid, Map cfg, InstrumentSignals& signal);

    void setup(const Map& cfg) override;
    void init_interface() override;
    // The line's fields as numbers (text fields NaN); empty for an empty line or a line of
    // another format.
    List parse(std::string_view packet) override;
    void handle_data(const List& data, double timestamp) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }
    void update_active_timeseries_variables(const std::string& name, bool state) override;

    const HyperBBParser& parser() const { return *parser_; }

    // The latest bb of each calibration wavelength since setup (NaN until measured).
    std::vector<double> signal_reconstructed;
    bool invalid_packet_alarm_triggered = false;

private:
    void report_unparsable_frame();

    std::optional<HyperBBParser> parser_;
    ChannelSelection selection_;
    int led_temp_ = -1, water_temp_ = -1, depth_ = -1;
};

} // namespace selkora
