#pragma once
// The TaraTSG thermosalinograph driver: lines of five values (t1, c1, s, sv, t2), each field
// either a bare number or "name= number".
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"

namespace selkora {

class TaraTSG : public Instrument, public InstrumentGuiMembers {
public:
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;

    TaraTSG(std::string uuid, Map cfg, InstrumentSignals& signal);

    void setup(const Map& cfg) override;
    // [t1, c1, s, sv, t2]; NaN for the fields a short line lacks.
    List parse(std::string_view packet) override;
    void handle_data(const List& data, double timestamp) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }
};

} // namespace selkora
