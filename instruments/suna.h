#pragma once
// The drivers of SUNA nitrate sensors streaming full ASCII frames: SunaV2 (256 channels) and
// SunaV1 (226 channels, a shorter frame). The instrument computes nitrate itself; the driver
// tells light from dark frames, plots nitrate and two absorbances, shows the light and dark
// spectra against the wavelengths of the calibration file, and logs every field.
#include "codecs/suna/frame_layout.h"
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"

#include <string>
#include <vector>

namespace selkora {

class SunaV2 : public Instrument, public InstrumentGuiMembers {
public:
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;

    SunaV2(std::string uuid, Map cfg, InstrumentSignals& signal);

    void setup(const Map& cfg) override;
    // Wavelengths from the calibration file; on failure the spectrum keeps channel numbers.
    void register_wavelengths(const std::string& calibration_filename);
    // Every field of the frame in layout order, or nothing for a frame with too few fields.
    List parse(std::string_view packet) override;
    void handle_data(const List& data, double timestamp) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }

    // The time-series values of a record and their legend names.
    virtual std::vector<double> get_ts(const List& raw) const;
    virtual std::vector<std::string> get_ts_names() const;
    // The auxiliary panel's texts of a record and their row names.
    virtual List get_aux(const List& raw) const;
    virtual std::vector<std::string> get_aux_names() const;

    const suna::FrameLayout& layout() const { return layout_; }
    const std::vector<double>& wavelength() const { return wavelength_; }

protected:
    SunaV2(std::string uuid, Map cfg, InstrumentSignals& signal, const suna::FrameLayout& layout,
           const std::string& component, int baudrate);
    // The value of a named field of a record, as a double.
    double field(const List& raw, const std::string& name) const;
    // The field formatted as the products log writes it.
    std::string formatted(const List& raw, const std::string& name) const;

private:
    void set_x_axis(bool registered);

    const suna::FrameLayout& layout_;
    std::vector<double> wavelength_;
};

class SunaV1 : public SunaV2 {
public:
    SunaV1(std::string uuid, Map cfg, InstrumentSignals& signal);

    // Nitrate and the channels whose wavelengths are nearest 254 and 350 nm.
    std::vector<double> get_ts(const List& raw) const override;
    std::vector<std::string> get_ts_names() const override;
    List get_aux(const List& raw) const override;
    std::vector<std::string> get_aux_names() const override;
};

} // namespace selkora
