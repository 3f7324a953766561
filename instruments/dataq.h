#pragma once
// The DATAQ DI-1100 driver: configures the module's scan list, streams the enabled channels'
// voltages as comma-separated ASCII lines and derives the products variables from them through
// the user's equations, compiled once at setup.
#include "codecs/equation/equation.h"
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"

#include <array>

namespace selkora {

class DATAQ : public Instrument, public InstrumentGuiMembers {
public:
    // Scan-list code of each analog channel (±10 V range): the channel number.
    static constexpr std::array<int, 8> SLIST = {0, 1, 2, 3, 4, 5, 6, 7};
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;

    DATAQ(std::string uuid, Map cfg, InstrumentSignals& signal);
    ~DATAQ() override;

    void setup(const Map& cfg) override;
    void init_interface() override;
    void close(bool wait_thread_join = true) override;
    bool send_cmd(const std::string& command) override;
    List parse(std::string_view packet) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }

    const std::vector<int>& channels_enabled() const { return channels_enabled_; }
    const std::vector<std::string>& variable_equations() const { return variable_equations_; }

private:
    std::vector<int> channels_enabled_;
    std::vector<std::string> variable_equations_;
    std::vector<equation::Equation> equations_;
};

// The products columns of the channels: "C" + (channel + 1), then "_" + the channel's name
// with blanks and commas as underscores when it has one. `names` is indexed by channel number.
std::vector<std::string> dataq_channel_columns(const std::vector<int>& channels,
                                               const std::vector<std::string>& names);

} // namespace selkora
