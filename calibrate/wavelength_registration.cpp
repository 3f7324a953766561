/*
 * Reads and writes wavelength interpolation files and .cgs registration files, and adjusts a
 * registration to measured HgAr peaks. Both writers fill the shared placeholders through
 * RegistrationValues, add their own, and write the whole text atomically. The adjustment repeats
 * three steps: find each line's peak on the current wavelengths, fit a straight line from the
 * observed peaks to the known wavelengths, and apply that map to both the wavelengths and the
 * coefficients.
 */
#include "calibrate/wavelength_registration.h"

#include "calibrate/number_format.h"
#include "calibrate/text_lines.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/linear_algebra.h"
#include "common/nan_statistics.h"
#include "common/number_text.h"

#include <cmath>
#include <cstdio>

namespace calibration {
namespace {

using corvex::CHANNEL_COUNT;
using corvex::LAST_PIXEL;
using corvex::PIXEL_OF_CHANNEL_0;

// Compared with starts_with, so "#" covers every comment line and the other prefixes cover the
// header keys.
constexpr std::string_view SKIPPED_PREFIXES[] = {"#", "SPECSN", "LOWWL", "HIGHWL", "CGS_COEF"};

bool skipped(std::string_view line) {
    // Short lines, empty ones included, are skipped before any prefix test or split.
    if (line.size() < 3)
        return true;
    for (const std::string_view prefix : SKIPPED_PREFIXES)
        if (line.starts_with(prefix))
            return true;
    return false;
}

// The placeholders both registration templates share.
struct RegistrationValues {
    std::string spec_sn, mfr_wl_reg_filename, low_wl, high_wl, c0, c1, c2, c3;

    RegistrationValues(const CgsCoefficients& c, const SpectrometerSerial& spectrometer,
                       const std::string& mfr)
        : spec_sn(spectrometer.text()), mfr_wl_reg_filename(mfr) {
        // low_wl and high_wl come from the first and last computed wavelengths, channel 0 and the
        // last channel, written with two decimals.
        const std::vector<double> wavelengths = corvex::compute_wavelength(c);
        low_wl = fixed(wavelengths.front(), 2);
        high_wl = fixed(wavelengths.back(), 2);
        c0 = fixed(c[0], 2);
        c1 = fixed(c[1], 6);
        c2 = exponent(c[2], 6);
        c3 = exponent(c[3], 6);
    }

    // The views point into this object's strings, so the returned list is usable only while the
    // object lives.
    std::vector<TemplateValue> values() const {
        return {{"spec_sn", spec_sn}, {"mfr_wl_reg_filename", mfr_wl_reg_filename},
                {"low_wl", low_wl},   {"high_wl", high_wl},
                {"c0", c0},           {"c1", c1},
                {"c2", c2},           {"c3", c3}};
    }
};

} // namespace

WlInterpFile read_wl_interp_file(const std::filesystem::path& filename) {
    const std::string name = filename.string();
    WlInterpFile file;
    // Every entry starts as not-a-number; an entry still unset at the end means its pixel never
    // came, which fails the completeness check.
    file.pixels.assign(CHANNEL_COUNT, std::nan(""));
    file.manufacturer.assign(CHANNEL_COUNT, std::nan(""));
    file.adjusted.assign(CHANNEL_COUNT, std::nan(""));
    std::vector<bool> seen(CHANNEL_COUNT, false);
    bool complete = true;
    for_each_line(read_text_file(filename), [&](std::string_view line, std::size_t number) {
        if (skipped(line))
            return;
        const std::vector<std::string_view> pieces = split(line, '\t');
        // Lines with any other piece count are ignored rather than reported.
        if (pieces.size() != 3)
            return;
        double values[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const auto value = selkora::parse_double(pieces[i]);
            if (!value)
                throw selkora::ValueError("Invalid line " + std::to_string(number) + " in " + name +
                                          ".");
            values[i] = *value;
        }
        const double pixel = values[0];
        // The negated range test also rejects a not-a-number pixel, and non-whole pixels are
        // rejected as well. Such a line only marks the file incomplete, so a malformed number on a
        // later line still raises "Invalid line".
        if (!(pixel >= LAST_PIXEL && pixel <= PIXEL_OF_CHANNEL_0) || pixel != std::floor(pixel)) {
            complete = false;
            return;
        }
        // Pixel PIXEL_OF_CHANNEL_0 goes to entry 0, the pixel one below it to entry 1, and so on
        // downward.
        const auto k = static_cast<std::size_t>(PIXEL_OF_CHANNEL_0 - static_cast<int>(pixel));
        // A repeated pixel makes the file incomplete; the later line's values overwrite the
        // earlier ones.
        if (seen[k])
            complete = false;
        seen[k] = true;
        file.pixels[k] = pixel;
        file.manufacturer[k] = values[1];
        file.adjusted[k] = values[2];
    });
    // Any pixel never seen also makes the file incomplete.
    for (const bool s : seen)
        complete = complete && s;
    if (!complete)
        throw selkora::ValueError("Missing pixels in " + name + " file.");
    return file;
}

void write_wl_interp_file(const std::filesystem::path& filename, const CgsCoefficients& c0,
                          const CgsCoefficients& cc, const SpectrometerSerial& spec_sn,
                          const std::string& mfr_wl_reg_filename,
                          const std::filesystem::path& templates) {
    TemplateFolder folder(templates);
    // The header placeholders come from the manufacturer coefficients c0 only; cc feeds only the
    // adjusted column.
    const RegistrationValues values(c0, spec_sn, mfr_wl_reg_filename);
    std::string content = folder.get("wl_reg_interp.txt").substitute(values.values());
    const std::vector<double> manufacturer = corvex::compute_wavelength(c0);
    const std::vector<double> adjusted = corvex::compute_wavelength(cc);
    // Reserves about 32 characters per pixel line so the appends below seldom regrow the string.
    content.reserve(content.size() + CHANNEL_COUNT * 32);
    for (std::size_t k = 0; k < CHANNEL_COUNT; ++k) {
        // Lines run from the channel-0 pixel downward, one per channel; the reader places them
        // back by pixel, not by order.
        content += std::to_string(PIXEL_OF_CHANNEL_0 - static_cast<int>(k));
        content += '\t';
        append_fixed(content, manufacturer[k], 6);
        content += '\t';
        append_fixed(content, adjusted[k], 6);
        content += '\n';
    }
    selkora::write_file_atomically(filename, content, "wavelength interpolation file");
}

void write_cgs(const std::filesystem::path& filename, const CgsCoefficients& c, int head_sn,
               const SpectrometerSerial& spec_sn, const std::string& mfr_wl_reg_filename,
               const std::string& raw_filename, const std::filesystem::path& templates) {
    TemplateFolder folder(templates);
    const RegistrationValues shared(c, spec_sn, mfr_wl_reg_filename);
    std::vector<TemplateValue> values = shared.values();
    char head[16];
    std::snprintf(head, sizeof head, "%04d", head_sn);
    // `head` outlives the substitution below, which only views its text.
    values.push_back({"head_sn", head});
    values.push_back({"raw_filename", raw_filename});
    selkora::write_file_atomically(filename, folder.get("wl_reg_cgs.txt").substitute(values),
                                   "registration file");
}

void compute_wavelength_interp_file(const std::filesystem::path& filename,
                                    const std::filesystem::path& output_filename,
                                    const std::filesystem::path& templates) {
    const CgsCoefficients c = corvex::read_cgs(filename);
    // Both columns come from the same coefficients. The stem reaches SpectrometerSerial as a
    // std::string, so it stays text even when it is all digits.
    write_wl_interp_file(output_filename, c, c, filename.stem().string(),
                         filename.filename().string(), templates);
}

AdjustedRegistration adjust_wavelength_registration(const CgsCoefficients& c,
                                                    std::span<const double> spectrum,
                                                    double pre_shift, double window,
                                                    std::span<const double> peak_cw,
                                                    const meridane::WarningHandler& warn) {
    AdjustedRegistration result{c, {}};
    CgsCoefficients& cc = result.coefficients;
    std::vector<double> wl = corvex::compute_wavelength(cc);
    for (double& w : wl)
        w += pre_shift;
    // The pre-shift goes both into the wavelength list and into cc[0], as the fit's offset b does
    // below.
    cc[0] += pre_shift;
    // The size check comes after the shift and before any peak search.
    if (spectrum.size() != wl.size())
        throw selkora::ValueError("The spectrum holds " + std::to_string(spectrum.size()) +
                                  " channels instead of " + std::to_string(wl.size()));
    std::vector<double> observed(peak_cw.size());
    std::vector<double> in_window;
    std::vector<std::size_t> channels;
    double previous = 0;
    for (int k = 0; k < 10; ++k) {
        for (std::size_t line = 0; line < peak_cw.size(); ++line) {
            in_window.clear();
            channels.clear();
            // The test is strict: a channel exactly `window` nm from the line lies outside it.
            for (std::size_t i = 0; i < wl.size(); ++i)
                if (std::abs(wl[i] - peak_cw[line]) < window) {
                    in_window.push_back(spectrum[i]);
                    channels.push_back(i);
                }
            if (channels.empty())
                throw selkora::ValueError("No channel within " + shortest(window) +
                                          " nm of the HgAr line at " + shortest(peak_cw[line]) +
                                          " nm.");
            // argmax picks the channel with the largest in-window value, and that channel's
            // current wavelength is the observed peak.
            observed[line] = wl[channels[selkora::argmax(in_window)]];
        }
        const std::vector<double> fit = selkora::polyfit(observed, peak_cw, 1);
        const double a = fit[0], b = fit[1];
        for (double& o : observed)
            o = a * o + b;
        for (double& w : wl)
            w = a * w + b;
        // Scaling every coefficient by a and adding b to cc[0] mirrors the map w to a*w + b
        // applied to wl above, so the next round searches on the adjusted wavelengths.
        for (double& coefficient : cc)
            coefficient *= a;
        cc[0] += b;
        double residual = 0;
        // Mean absolute distance of the mapped peaks from their lines.
        for (std::size_t line = 0; line < peak_cw.size(); ++line)
            residual += std::abs(observed[line] - peak_cw[line]);
        residual /= static_cast<double>(peak_cw.size());
        // Stopping needs at least two rounds, since the first has no previous residual; residuals
        // of 0.30 then 0.295 stop in the second round.
        if (k > 0 && std::abs(residual - previous) < 0.01) {
            result.peak_wavelengths = observed;
            return result;
        }
        previous = residual;
    }
    // After ten rounds the last fit's coefficients and peaks are still returned, along with the
    // warning.
    warn("Wavelength registration didn't converge.");
    result.peak_wavelengths = observed;
    return result;
}

} // namespace calibration
