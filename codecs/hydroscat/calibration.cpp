/*
 * Turns a parsed calibration file into the constants a packet's calibration needs, then applies
 * them to data packets. The constructor reads every General and per-channel number once, leaving
 * any absent or non-numeric one as nullopt; calibrate() is where a missing constant turns into a
 * ValueError, and only for the constants that packet actually uses.
 */
#include "codecs/hydroscat/calibration.h"

#include "codecs/hydroscat/conversions.h"
#include "common/errors.h"
#include "common/number_text.h"

namespace hydroscat {
namespace {

// A null section, an absent key and a text that parse_double refuses all give nullopt, so the
// caller never has to tell these apart.
std::optional<double> number(const IniSection* section, const char* key) {
    if (!section)
        return std::nullopt;
    const auto text = section->get(key);
    return text ? selkora::parse_double(*text) : std::nullopt;
}

constexpr const char* GAIN_KEYS[] = {"Gain1", "Gain2", "Gain3"};

// `channel` 0 is the General section, n the section "Channel n".
double require(const std::optional<double>& value, std::size_t channel, const char* key) {
    // For example, channel 2 with key "Mu" gives "Calibration value Channel 2 Mu is missing or not
    // a number"; channel 0 gives "Calibration value General ...".
    if (!value)
        throw selkora::ValueError(
            "Calibration value " +
            (channel ? "Channel " + std::to_string(channel) : std::string("General")) + " " + key +
            " is missing or not a number");
    return *value;
}

} // namespace

Calibration::Calibration(IniFile ini) : ini_(std::move(ini)) {
    const IniSection* general = ini_.section("General");
    depth_cal_ = number(general, "DepthCal");
    depth_off_ = number(general, "DepthOff");
    cal_temp_ = number(general, "CalTemp");
    // Channels are numbered from 1 with no gaps: the loop stops at the first missing "Channel n",
    // so a "Channel 4" after a missing "Channel 3" is never read.
    for (int n = 1;; ++n) {
        const IniSection* section = ini_.section("Channel " + std::to_string(n));
        if (!section)
            break;
        ChannelCalibration channel;
        // A channel without a Name gets the empty name.
        channel.name = section->get("Name").value_or("");
        channel.mu = number(section, "Mu");
        channel.temp_coeff = number(section, "TempCoeff");
        channel.r_nominal = number(section, "RNominal");
        channel.gain = {number(section, "Gain1"), number(section, "Gain2"),
                        number(section, "Gain3")};
        channels_.push_back(std::move(channel));
    }
}

Calibration Calibration::read(const std::filesystem::path& path) {
    return Calibration(IniFile::read(path));
}

std::vector<std::string> Calibration::channel_names() const {
    std::vector<std::string> names;
    for (const auto& channel : channels_)
        names.push_back(channel.name);
    return names;
}

std::optional<std::string> Calibration::serial() const {
    const IniSection* general = ini_.section("General");
    return general ? general->get("Serial") : std::nullopt;
}

CalibratedData Calibration::calibrate(const DataPacket& packet) const {
    CalibratedData data;
    data.time = packet.time;
    // DepthCal and DepthOff are needed by every packet, so a file lacking either fails each packet
    // before any channel is computed.
    data.depth = depth(packet.raw_depth, require(depth_cal_, 0, "DepthCal"),
                       require(depth_off_, 0, "DepthOff"));
    // Temperature needs no calibration constant; for example, raw 150 gives 150 / 5 - 10 = 20
    // degC.
    data.temperature = temperature(packet.temp_raw);
    data.values.reserve(channels_.size());
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const ChannelCalibration& channel = channels_[i];
        // Channels past the packet's eight slots have no signal.
        const int g = i < SLOTS ? packet.gain_status[i] & 3 : 0;
        // The low two bits select the gain: 0 means no signal, and 1 to 3 pick Gain1 to Gain3. For
        // example, a status of 6 gives 6 & 3 = 2, so Gain2 is used. CalTemp and the channel
        // constants are required only past this point.
        if (g == 0) {
            data.values.push_back(0.0);
            continue;
        }
        const std::size_t n = i + 1;
        data.values.push_back(beta(packet.snorm[i], require(channel.mu, n, "Mu"),
                                   require(channel.temp_coeff, n, "TempCoeff"), data.temperature,
                                   require(cal_temp_, 0, "CalTemp"),
                                   require(channel.gain[g - 1], n, GAIN_KEYS[g - 1]),
                                   require(channel.r_nominal, n, "RNominal")));
    }
    return data;
}

} // namespace hydroscat
