// The calibration INI reader on arbitrary text: a file it accepts gives its channels, identity
// and header lines.
#include "codecs/hydroscat/errors.h"
#include "codecs/hydroscat/hydroscat.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hydroscat::Calibration calibration;
    try {
        calibration = hydroscat::Calibration(
            hydroscat::IniFile::parse(std::string_view(reinterpret_cast<const char*>(data), size)));
    } catch (const hydroscat::IniError&) {
        return 0;
    }
    (void)calibration.serial();
    hydroscat::Settings settings;
    settings.output_cal_header = true;
    hydroscat::HydroScat hydroscat(calibration, nullptr, nullptr, ",", settings, nullptr, false);
    (void)hydroscat.header_lines();
    hydroscat::DataPacket packet;
    packet.gain_status.fill(3);
    try {
        (void)calibration.calibrate(packet);
    } catch (const selkora::ValueError&) {
        // a constant that is missing or not a number
    }
    return 0;
}
