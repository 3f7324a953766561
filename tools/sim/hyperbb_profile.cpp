/*
 * Simulates a HyperBB that stays silent until a "scan" line, then sends one line per packet,
 * stepping through the calibration wavelengths read from a temperature file. Each line encodes a
 * synthetic measurement in the chosen data format. received drives scanning_ from the input bytes
 * alone and never answers. packet replaces every corrupt_every-th line with one of four bad lines,
 * which corrupted picks in turn. make_hyperbb_profile reads the options and maps --format through
 * data_format_of.
 */
#include "hyperbb_profile.h"

#include "codecs/hyperbb/line_encoder.h"
#include "codecs/hyperbb/mat_file.h"
#include "codecs/hyperbb/parser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace selkora::sim {
namespace {

using hyperbb::HyperBBParser;

constexpr char CONTROL_C = '\x03';

class HyperBBProfile final : public Profile {
public:
    HyperBBProfile(std::vector<double> wavelengths, int data_format, std::uint64_t corrupt_every)
        : wavelengths_(std::move(wavelengths)), data_format_(data_format),
          corrupt_every_(corrupt_every) {}

    double default_rate() const override { return 2.0; }

    std::string packet(std::uint64_t index, std::mt19937_64& random) override {
        // With N = 50, indexes 49, 99, 149 and 199 give turns 0, 1, 2 and 3, so each kind of bad
        // line comes back every 200 lines.
        if (corrupt_every_ > 0 && index % corrupt_every_ == corrupt_every_ - 1)
            return corrupted(index / corrupt_every_, measurement(index, random));
        return hyperbb::encode_line(data_format_, measurement(index, random)) + "\r\n";
    }

    bool streaming() const override { return scanning_; }

    void received(std::string_view bytes, Line&) override {
        for (const char byte : bytes) {
            // Control-C stops scanning at once and drops any partial command, even in the middle
            // of a line.
            if (byte == CONTROL_C) {
                scanning_ = false;
                pending_.clear();
            } else if (byte == '\n') {
                // Only a whole line that trims to "scan" (spaces, CR and tabs removed) starts a
                // scan; every other line is dropped.
                if (trimmed(pending_) == "scan")
                    scanning_ = true;
                pending_.clear();
            } else if (pending_.size() < 256) {
                pending_ += byte;
            }
        }
    }

private:
    // Counts whose calibration gives a smooth spectrum, channel 3 saturating on every 7th line
    // and channels 2 and 3 on every 11th.
    hyperbb::Measurement measurement(std::uint64_t index, std::mt19937_64& random) const {
        std::normal_distribution<double> noise(0.0, 1.0);
        const std::size_t n = wavelengths_.size();
        hyperbb::Measurement m;
        // With 4 wavelengths, index 9 is scan 2 at wavelength slot 9 % 4 = 1; both indexes wrap at
        // 100000.
        m.scan_index = static_cast<int>(index / n % 100000);
        m.data_index = static_cast<int>(index % 100000);
        m.wavelength = static_cast<int>(std::lround(wavelengths_[index % n]));
        // PMT gain steps through 2000, 2100, 2200, 2300 and 2400, one step per scan.
        m.pmt_gain = 2000 + static_cast<int>(index / n % 5) * 100;
        // shape is 1 at 430 nm, falls by a factor of e for each 300 nm above that and rises below
        // it.
        const double shape = std::exp(-(m.wavelength - 430) / 300.0);
        m.sig_on[0] = 300 + 100 * shape + 2 * noise(random);
        m.sig_on[1] = 1200 + 800 * shape + 5 * noise(random);
        m.sig_on[2] = 2500 + 1000 * shape + 8 * noise(random);
        // Indexes 6, 13 and 20 pin sig_on[2] at 4095; indexes 10, 21 and 32 pin both sig_on[1] and
        // sig_on[2].
        if (index % 7 == 6)
            m.sig_on[2] = 4095;
        if (index % 11 == 10)
            m.sig_on[1] = m.sig_on[2] = 4095;
        m.ref_on = 3000 + 3 * noise(random);
        m.led_temperature = 22 + 0.5 * std::sin(static_cast<double>(index) / 200);
        m.water_temperature = 18 + 0.01 * noise(random);
        m.depth = 3.5 + 0.05 * noise(random);
        return m;
    }

    // In turn: the other format's field count, a malformed number, an uncalibrated wavelength,
    // a lone CR.
    std::string corrupted(std::uint64_t turn, hyperbb::Measurement m) const {
        switch (turn % 4) {
        case 0: {
            // Turn 0 encodes the line in a different format from the configured one; legacy maps
            // to advanced, and both advanced and light map to legacy.
            const int other = data_format_ == HyperBBParser::ADVANCED_DATA_FORMAT
                                  ? HyperBBParser::LEGACY_DATA_FORMAT
                                  : HyperBBParser::ADVANCED_DATA_FORMAT;
            return hyperbb::encode_line(other, m) + "\r\n";
        }
        case 1: {
            std::string line = hyperbb::encode_line(data_format_, m);
            // Turn 1 replaces everything after the last space with "1x"; if the line held no
            // space, npos + 1 wraps to 0 and the whole line becomes "1x".
            line.replace(line.rfind(' ') + 1, std::string::npos, "1x");
            return line + "\r\n";
        }
        case 2:
            // Turn 2 uses a wavelength 3 past the last table entry, for example 703 when the table
            // ends at 700.
            m.wavelength = static_cast<int>(std::lround(wavelengths_.back())) + 3;
            return hyperbb::encode_line(data_format_, m) + "\r\n";
        default:
            // Turn 3 is just a line ending with no fields.
            return "\r\n";
        }
    }

    static std::string trimmed(const std::string& text) {
        // Blank or all-whitespace text gives an empty string; otherwise the substring runs from
        // the first to the last character that is not a space, CR or tab.
        const auto first = text.find_first_not_of(" \r\t");
        if (first == std::string::npos)
            return {};
        return text.substr(first, text.find_last_not_of(" \r\t") - first + 1);
    }

    std::vector<double> wavelengths_;
    int data_format_;
    std::uint64_t corrupt_every_;
    bool scanning_ = false;
    std::string pending_;
};

int data_format_of(std::string text) {
    // Matching is case-insensitive, so "Legacy" and "LIGHT" are both accepted.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text == "legacy")
        return HyperBBParser::LEGACY_DATA_FORMAT;
    if (text == "advanced")
        return HyperBBParser::ADVANCED_DATA_FORMAT;
    if (text == "light")
        return HyperBBParser::LIGHT_DATA_FORMAT;
    throw std::invalid_argument("selkora-sim hyperbb: --format takes legacy, advanced or light");
}

} // namespace

std::unique_ptr<Profile> make_hyperbb_profile(ProfileOptions& options, const Settings&) {
    const std::string temperature_file = options.required_text("--temperature");
    const int data_format = data_format_of(options.text("--format").value_or("advanced"));
    // Unlike the other profiles, corruption is on by default here, one line in 50; --corrupt-every
    // 0 turns it off.
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 50);
    options.finish();
    std::vector<double> wavelengths =
        hyperbb::MatFile::read(temperature_file).field("cal_temp", "wl").values;
    // measurement divides by the wavelength count and indexes the table by it, so an empty table
    // is rejected here.
    if (wavelengths.empty())
        throw std::runtime_error("selkora-sim hyperbb: no wavelength in " + temperature_file);
    return std::make_unique<HyperBBProfile>(std::move(wavelengths), data_format, corrupt_every);
}

} // namespace selkora::sim
