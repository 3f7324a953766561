/*
 * Simulates an ACS meter from its device file: each packet is one encoded binary frame of made-up
 * counts. counts() builds a spectrum whose calibrated c and a fall off exponentially with
 * wavelength and drift slowly with the packet index, and packet() encodes it. If --corrupt-every
 * is non-zero, packet() then flips one byte of every Nth frame.
 */
#include "acs_profile.h"

#include "codecs/acs/acs.h"
#include "codecs/acs/packet_encoder.h"

#include <algorithm>
#include <cmath>

namespace selkora::sim {
namespace {

class ACSProfile final : public Profile {
public:
    ACSProfile(const std::string& device_file, std::uint64_t corrupt_every)
        : acs_(device_file), corrupt_every_(corrupt_every) {}

    double default_rate() const override { return 4.0; }

    std::string packet(std::uint64_t index, std::mt19937_64& random) override {
        std::string bytes = acs::encode_packet(counts(index, random));
        // With N=100, packets 99, 199 and so on (counting from 0) are spoiled. The byte at half
        // the frame length is XORed, so the damage lies inside the frame rather than in its
        // checksum.
        if (corrupt_every_ > 0 && index % corrupt_every_ == corrupt_every_ - 1)
            bytes[acs_.frame_length / 2] ^= 0x5A; // a flipped byte the checksum catches
        return bytes;
    }

private:
    // Counts whose calibration gives smooth spectra near 0.3/m (c) and 0.1/m (a) that drift
    // slowly, with a little noise, at an internal temperature near 24 degC.
    acs::RawFrameContainer counts(std::uint64_t index, std::mt19937_64& random) const {
        std::normal_distribution<double> noise(0.0, 1.0);
        const std::size_t n = acs_.lambda_c.size();
        // The drift has a period of 2π·40, about 251 packets; at 4 packets a second that is about
        // 63 seconds.
        const double phase = static_cast<double>(index) / 40.0;
        acs::RawFrameContainer raw;
        raw.frame_len = static_cast<std::uint16_t>(acs_.frame_length);
        raw.frame_type = 5;
        // The device file's serial number is used when it has one; otherwise a fixed default
        // serial is used.
        raw.serial_number = acs_.serial_number.value_or("0x53000000");
        raw.a_ref_dark = 210;
        raw.p = 1000;
        raw.a_sig_dark = 230;
        raw.t_ext = static_cast<std::uint16_t>(27000 + 20 * noise(random));
        raw.t_int = static_cast<std::uint16_t>(45000 + 10 * noise(random));
        raw.c_ref_dark = 200;
        raw.c_sig_dark = 220;
        // Advances by 250 per packet, starting at 1000.
        raw.time_stamp = static_cast<std::uint32_t>(1000 + index * 250);
        raw.output_wavelength = static_cast<std::uint8_t>(n);
        for (std::size_t k = 0; k < n; ++k) {
            // The shape is 1 at 400 nm and falls by a factor of e every 150 nm, so c starts near
            // 0.3 and a near 0.1.
            const double shape = std::exp(-(acs_.lambda_c[k] - 400) / 150);
            const double c = 0.3 * shape + 0.02 * std::sin(phase) + 0.002 * noise(random);
            const double a = 0.1 * shape + 0.01 * std::cos(phase) + 0.001 * noise(random);
            const double c_ref = 20000 + 5 * noise(random), a_ref = 25000 + 5 * noise(random);
            raw.c_ref.push_back(clamp(c_ref));
            raw.a_ref.push_back(clamp(a_ref));
            // The signal counts invert the meter's relation: the reference is attenuated by
            // exp(-x·(value - offset)), so calibration with this device's x and offsets gives back
            // c and a.
            raw.c_sig.push_back(clamp(c_ref * std::exp(-acs_.x * (c - acs_.offset_c[k]))));
            raw.a_sig.push_back(clamp(a_ref * std::exp(-acs_.x * (a - acs_.offset_a[k]))));
        }
        return raw;
    }

    static std::uint16_t clamp(double counts) {
        // Counts are rounded and kept between 1 and 65535, so a large attenuation or noise never
        // wraps the 16-bit value.
        return static_cast<std::uint16_t>(std::clamp(std::round(counts), 1.0, 65535.0));
    }

    acs::ACS acs_;
    std::uint64_t corrupt_every_;
};

} // namespace

std::unique_ptr<Profile> make_acs_profile(ProfileOptions& options, const Settings&) {
    const std::string device_file = options.required_text("--device");
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 100);
    options.finish();
    return std::make_unique<ACSProfile>(device_file, corrupt_every);
}

} // namespace selkora::sim
