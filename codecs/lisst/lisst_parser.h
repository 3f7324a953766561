#pragma once
// LISST-100X blocks: the 40 integers the instrument sends between braces for each "GX" (32 ring
// detector counts, six housekeeping channels, two time words), the housekeeping conversion with
// the scales and offsets of the initialization file, and the volume scattering function beta
// (1/m/sr) at the 32 ring angles from the background (zsc) and ring-area (dcal) files.
#include "codecs/lisst/calibration_files.h"
#include "codecs/lisst/errors.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lisst {

constexpr const char* PROMPT = "L100x:>";
constexpr std::array<const char*, AUX_N + 1> AUX_NAMES = {
    "laser_power", "battery", "ext_instr", "laser_reference", "depth", "temperature", "timestamp"};
constexpr std::size_t LASER_POWER = 0, LASER_REFERENCE = 3, TEMPERATURE = 5;

using Block = std::array<std::int64_t, N_VALUES>;
// The six calibrated channels and the decimal day.
using Housekeeping = std::array<double, AUX_N + 1>;

struct Calibrated {
    std::array<double, N_RINGS> beta;
    Housekeeping housekeeping;
};

class LISSTParser {
public:
    // Reads and checks the four files (messages as the setup shows them).
    LISSTParser(const std::string& device_file, const std::string& ini_file,
                const std::string& dcal_file, const std::string& zsc_file);

    // The 40 integers between the braces, or UnexpectedPacket.
    Block unpack_packet(std::string_view packet) const;
    // 8 housekeeping words to the 6 calibrated channels and the decimal day. Words are doubles:
    // the background file's may be written with decimals.
    Housekeeping calibrate_auxiliaries(std::span<const double> raw_aux) const;
    Calibrated calibrate(const Block& raw) const;

    double path_length = 0.05; // m
    double phi = 1.0 / 6.0;

    long long serial_number = 0;
    std::string type;
    int X = 1;
    std::array<double, N_RINGS + 1> angles_edges{}, angles_edges_rad{};
    std::array<double, N_RINGS> angles{};
    std::vector<std::string> aux_labels, aux_units; // six each, then "Day", "decimal day"
    std::array<double, AUX_N> aux_scales{}, aux_offs{};
    std::vector<double> dcal, zsc;
    Housekeeping zsc_aux{};

private:
    void compute_angles();
    // The per-ring factor of step 5: 1 / (path length * pi * phi * (rad(e[k+1])^2 - rad(e[k])^2)).
    std::array<double, N_RINGS> ring_factor_{};
};

// The ring edges (33, degrees) of an instrument type ("b" or "c").
std::array<double, N_RINGS + 1> ring_edges(const std::string& type);

// Integers as array tools print them: "[v0 v1 ...]", right-aligned to a common width.
std::string format_counts(std::span<const std::int64_t> values);

} // namespace lisst
