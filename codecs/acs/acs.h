#pragma once
// ACS absorption and attenuation meters: the device file, the binary packet layout, packet
// search and checking, unpacking into counts and calibration into c and a spectra (1/m).
#include "codecs/acs/temperature_correction.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace acs {

// One unpacked packet, fields in packet order.
struct RawFrameContainer {
    std::uint16_t frame_len = 0;
    std::uint8_t frame_type = 0;
    std::string serial_number; // "0x5300012a"; a negative field reads "-0x..."
    std::uint16_t a_ref_dark = 0;
    std::uint16_t p = 0;
    std::uint16_t a_sig_dark = 0;
    std::uint16_t t_ext = 0;
    std::uint16_t t_int = 0;
    std::uint16_t c_ref_dark = 0;
    std::uint16_t c_sig_dark = 0;
    std::uint32_t time_stamp = 0; // milliseconds, instrument clock
    std::uint8_t output_wavelength = 0;
    std::vector<std::uint16_t> c_ref, a_ref, c_sig, a_sig;
};

struct CalibratedFrameContainer {
    std::vector<double> c, a; // 1/m
    double internal_temperature = 0;
    std::optional<double> external_temperature;
    bool flag_outside_calibration_range = false;
};

// What `find_frame` found; every view points into the buffer it was given.
struct FrameSearch {
    std::string_view frame;    // registration bytes to last data byte; empty when none
    std::optional<bool> valid; // checksum result; unset when nothing was found
    std::string_view rest;     // the part of the buffer to keep
    std::string_view unknown;  // bytes ahead of the packet that belong to no packet
};

class ACS {
public:
    static constexpr std::array<char, 4> REGISTRATION_BYTES = {'\xff', '\x00', '\xff', '\x00'};
    static constexpr std::size_t HEADER_LENGTH = 28; // after the registration bytes
    static constexpr std::size_t CHECKSUM_LENGTH = 2;
    // Beyond what a meter's one-byte wavelength count can announce, a device file is wrong.
    static constexpr std::size_t MAX_OUTPUT_WAVELENGTH = 255;

    ACS() = default;
    explicit ACS(const std::filesystem::path& device_file) { read_device_file(device_file); }

    // Reads the maker's device file; ACSError when it cannot be read or does not hold what it
    // declares (row and bin counts, numbers, ascending temperature bins).
    void read_device_file(const std::filesystem::path& filename);
    // The same from the file's text, so that callers holding the bytes need no file.
    void read_device_text(std::string_view text);
    void set_frame_descriptor();

    FrameSearch find_frame(std::string_view buffer) const;
    static bool valid_frame(std::string_view frame, std::string_view checksum);
    // FrameLengthError when the packet is shorter than the device file's layout.
    RawFrameContainer unpack_frame(std::string_view frame) const;
    // FrameTypeError or SerialNumberError; true otherwise.
    bool check_data(const RawFrameContainer& raw) const;
    static double compute_external_temperature(double counts);
    // std::domain_error where the thermistor formula is undefined (no counts, or at or above
    // the divider's 4.516 V).
    static double compute_internal_temperature(double counts);
    CalibratedFrameContainer calibrate_frame(const RawFrameContainer& raw,
                                             bool get_external_temperature = false) const;

    // "ACS", "UnknownMeterType", or empty without a serial number.
    std::string get_meter_type_str() const;
    // The last six hexadecimal digits of the serial number in decimal, or empty without one.
    std::string get_serial_number_str() const;
    // Diagnostic text, one "KEY: value" line per property.
    std::string to_text() const;

    std::optional<std::string> serial_number;
    std::optional<int> structure_version_number;
    int baudrate = 115200;
    std::optional<std::size_t> output_wavelength;
    std::optional<double> depth_cal_offset, depth_cal_scale_factor;
    double x = 0.25; // optical path length, metres
    std::vector<double> lambda_c, lambda_a;
    std::vector<double> offset_c, offset_a;
    std::vector<double> t; // temperature bins, ascending
    TemperatureCorrection f_delta_t_c, f_delta_t_a;
    std::size_t frame_length = 0; // registration bytes to last data byte
    std::string frame_descriptor;

    // Temperature corrections: one row per wavelength, one column per bin.
    const std::vector<std::vector<double>>& delta_t_c() const { return f_delta_t_c.rows(); }
    const std::vector<std::vector<double>>& delta_t_a() const { return f_delta_t_a.rows(); }
};

// Model and serial number as the setup stores them: ("ACS" or "UnknownMeterType", decimal).
// Throws what reading the device file throws.
std::pair<std::string, std::string> acs_model_and_serial(const std::filesystem::path& device_file);

} // namespace acs
