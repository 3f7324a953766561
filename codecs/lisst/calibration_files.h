#pragma once
// The maker's files that describe one LISST-100X: the device file (InstrumentData.txt), the
// initialization file (Lisst.ini), the ring-area file (*_ringarea.asc) and the background file
// (*_zsc.asc). Each reader takes the file's text; configuration problems are ValueErrors with
// the program's messages.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lisst {

constexpr std::size_t N_RINGS = 32;
constexpr std::size_t AUX_N = 6;       // calibrated housekeeping channels
constexpr std::size_t N_AUX_WORDS = 8; // the six channels and two time words
constexpr std::size_t N_VALUES = N_RINGS + N_AUX_WORDS;

struct DeviceFile {
    long long serial_number = 0;
    std::string type; // "b" or "c"
    int X = 1;        // 10 for an extended instrument
};

struct HousekeepingCalibration {
    std::array<std::string, AUX_N> labels, units;
    std::array<double, AUX_N> scales{}, offsets{};
};

// The first line, split at commas: serial number, type letter, (unused), a number, and "X" for
// an extended instrument. Fields are trimmed of all white space.
DeviceFile read_device_file(std::string_view text);
// The section "Instrument<serial>" with HK0..HK5 Label, Units, Scale and Off. `ini_name` and
// `device_name` name the files in the message of a missing section.
HousekeepingCalibration read_ini_file(std::string_view text, long long serial_number,
                                      const std::string& ini_name, const std::string& device_name);
// Exactly 32 numbers: "Invalid dcal file" otherwise.
std::vector<double> read_dcal_file(std::string_view text);
// Exactly 40 numbers: "Invalid zsc file" otherwise.
std::vector<double> read_zsc_file(std::string_view text);

// The whole file as text; IoError naming it when it cannot be read.
std::string read_text_file(const std::string& path);

} // namespace lisst
