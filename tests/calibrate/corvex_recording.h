#pragma once
// Corvex recordings made in code for the calibration tests and benchmark: binary (MRDX) and
// text (MRDY) frames of a head, in Selkora's MrdView raw logs or in bench text recordings.
#include "calibrate/calibration_drivers.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace calibration::testing {

constexpr std::size_t CHANNELS = 2048;

struct CorvexFrame {
    char kind = 'L'; // L, D or C
    int serial = 123;
    std::uint16_t inttime = 128;
    std::uint16_t dark_ave = 800;
    std::int16_t temp_spec = 2500;
    std::vector<std::uint16_t> counts = std::vector<std::uint16_t>(CHANNELS, 0);
};

// The 4169-byte binary frame "MRDX" + kind + "Z" + serial.
std::string binary_frame(const CorvexFrame& frame, double seconds);
// The text frame "MRDY" + kind + "Z" + serial + "," + the values + CR LF.
std::string text_frame(const CorvexFrame& frame, double seconds);

// A Selkora raw log: each frame followed by its 7-byte MrdView timestamp, one second apart
// from 2024-03-15 09:30:05 UTC.
class SelkoraLog {
public:
    explicit SelkoraLog(bool binary) : binary_(binary) {}
    SelkoraLog& add(const CorvexFrame& frame);
    const std::string& bytes() const { return bytes_; }
    void write(const std::filesystem::path& path) const;

private:
    bool binary_;
    std::string bytes_;
    std::size_t frames_ = 0;
};

// A bench recording (".txt") of text frames, one second apart from 2024-03-15 09:30:05 UTC.
void write_bench_recording(const std::filesystem::path& path,
                           const std::vector<CorvexFrame>& frames);

// A calibration session of head 123 and, interleaved, head 456: dark frames (3 at 64 ms, then
// `dark` at 128 ms), then light frames (5 at 64 ms, then `light` at 128 ms). The 128 ms frames
// vary so that the first tenth of the light run has the mean of the rest, and the dark means
// end in .0, .25, .5 and .75 by channel; channels 100 to 104 have light below the dark.
struct CalibrationSession {
    std::vector<CorvexFrame> frames;
    std::vector<double> dark_mean;  // per channel, head 123 at 128 ms
    std::vector<double> light_mean; // per channel, head 123 at 128 ms
    double dark_ave_mean = 0;       // DARK_AVE of head 123's 128 ms dark frames
};
CalibrationSession calibration_session(std::size_t dark = 20, std::size_t light = 40);

// The inputs of a calibration of head 123 in `folder`: the session as a Selkora raw log of
// binary or text frames named STEM.raw, "lamp.dat" (with a header line, 350 to 900 nm),
// "plaque.dat" (300 to 1000 nm) and "wavelengths.txt", an interpolation file whose adjusted
// wavelengths are 0.7 nm above the manufacturer's (`templates`: the templates folder).
struct SessionFiles {
    std::filesystem::path recording, lamp, plaque, wavelengths;
};
SessionFiles write_session(const std::filesystem::path& folder, const CalibrationSession& session,
                           bool binary, const std::filesystem::path& templates,
                           const std::string& stem = "CVX_20240315_093005");
// The request that calibrates those files into `output_dir`: instrument 42, port head 123,
// spectrometer 456, operator "tester", warnings dropped.
calibration::CalibrateRequest session_request(const SessionFiles& files,
                                              const std::filesystem::path& output_dir,
                                              const std::filesystem::path& templates);
// The manufacturer's registration of those files.
inline constexpr std::array<double, 4> SESSION_REGISTRATION{908.0, -0.2915, -5.0e-7, -8.0e-11};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// A fresh folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace calibration::testing
