#pragma once
// A HydroScat calibration file: its General constants and one section per channel ("Channel 1",
// "Channel 2", ... up to the first missing number). Numbers are read once here; one that is not a
// plain number (a trailing comment, say) is kept as missing and fails the packets that need it.
#include "codecs/hydroscat/ini_file.h"
#include "codecs/hydroscat/packet.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace hydroscat {

struct ChannelCalibration {
    std::string name; // bb420, fl700, ...
    std::optional<double> mu, temp_coeff, r_nominal;
    std::array<std::optional<double>, 3> gain; // Gain1, Gain2, Gain3
};

// One calibrated D or T packet: time (seconds since 1970), depth (m), instrument temperature
// (degC) and one value per calibration channel, in calibration order.
struct CalibratedData {
    double time = 0;
    double depth = 0;
    double temperature = 0;
    std::vector<double> values;
};

class Calibration {
public:
    // An empty calibration: no sections, no channels.
    Calibration() = default;
    explicit Calibration(IniFile ini);
    // Throws IoError for a file that cannot be read, IniError for one that is not an INI file.
    static Calibration read(const std::filesystem::path& path);

    const IniFile& ini() const { return ini_; }
    const std::vector<ChannelCalibration>& channels() const { return channels_; }
    std::size_t num_channels() const { return channels_.size(); }
    std::vector<std::string> channel_names() const;
    // General `Serial`, or nullopt.
    std::optional<std::string> serial() const;

    // ValueError naming the constant when one it needs is missing or not a number.
    CalibratedData calibrate(const DataPacket& packet) const;

private:
    IniFile ini_;
    std::optional<double> depth_cal_, depth_off_, cal_temp_;
    std::vector<ChannelCalibration> channels_;
};

} // namespace hydroscat
