#pragma once
// The driver of LISST-100X particle-size instruments: polled with "GX" once per prompt, each
// block of ring counts and housekeeping turned into beta at 32 angles, plotted as a spectrum
// and as chosen angles, logged raw (the prompt as registration) and as ring counts with
// calibrated housekeeping.
#include "codecs/lisst/lisst_parser.h"
#include "instruments/channel_selection.h"
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"

#include <optional>
#include <string>
#include <vector>

namespace selkora {

class LISST : public Instrument, public InstrumentGuiMembers {
public:
    using LISSTParser = ::lisst::LISSTParser;
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;
    // Commands sent once on connection, before the first request.
    static const std::vector<std::string> INIT_COMMANDS;
    static constexpr const char* REQUEST = "GX\r\n";

    LISST(std::string uuid, Map cfg, InstrumentSignals& signal);

    void setup(const Map& cfg) override;
    void init_interface() override;
    void write_to_interface() override;
    void handle_packet(std::string_view packet, double timestamp) override;
    // [the 40 integers of the block, as a list]
    List parse(std::string_view packet) override;
    void handle_data(const List& data, double timestamp) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }
    void update_active_timeseries_variables(const std::string& name, bool state) override;

    // Each value as "%.2f", for the auxiliary data panel.
    static List format_aux_data(const std::vector<double>& values);

    const LISSTParser& parser() const { return *parser_; }

private:
    void request();
    void select_default_angles();

    std::optional<LISSTParser> parser_;
    ChannelSelection channel_selection_{*this, log()};
    // A prompt came since the last request: the reader loop sends the next one.
    bool received_packet_ = false;
    double last_request_ = 0;
};

} // namespace selkora
