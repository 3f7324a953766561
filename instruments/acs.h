#pragma once
// The driver of ACS absorption and attenuation meters: binary packets found by their
// registration bytes, logged raw in binary, calibrated into c and a spectra, plotted in full and
// as a chosen subset of channels, logged as products with each spectrum in one field.
#include "codecs/acs/acs.h"
#include "instruments/channel_selection.h"
#include "instruments/instrument.h"
// Header only, without Qt widgets: the members the main window finds by dynamic_cast.
#include "instruments/instrument_gui_members.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace selkora {

class ACS : public Instrument, public InstrumentGuiMembers {
public:
    using ACSParser = ::acs::ACS;
    static constexpr std::array<char, 4> REGISTRATION_BYTES = ACSParser::REGISTRATION_BYTES;
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;
    // Once flagged, the out-of-range warning is repeated at most this often.
    static constexpr double OUT_OF_RANGE_WARNING_INTERVAL = 120;

    ACS(std::string uuid, Map cfg, InstrumentSignals& signal);

    void setup(const Map& cfg) override;
    void data_received(std::string_view data, double timestamp) override;
    void handle_data(const List& data, double timestamp) override;
    // [acs_timestamp, c (list), a (list), T_int, T_ext, flag_outside_calibration_range]
    List parse(std::string_view packet) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }

    // Called by the channel-selection panel with a channel name and its new check state.
    void update_active_timeseries_variables(const std::string& name, bool state) override;

    const ACSParser& parser() const { return *parser_; }

private:
    void handle_frame_search_result(std::string_view unknown, std::string_view frame, bool valid,
                                    double timestamp);
    void write_unknown_bytes(std::string_view bytes);
    void warn_outside_calibration_range(double timestamp);
    void select_default_channels();

    std::optional<ACSParser> parser_;
    double last_out_of_range_warning_ = 0;
    ChannelSelection channel_selection_{*this, log()};
};

} // namespace selkora
