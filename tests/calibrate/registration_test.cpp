// The registration adjustment against numpy golden values
// (tests/fixtures/calibrate/make_registration_golden.py), and its settled and failing cases.
#include "calibrate/wavelength_registration.h"

#include "common/errors.h"
#include "common/json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace calibration {
namespace {

// Parses the golden JSON fixture on the first call and keeps it in a function-local static, so
// later calls reuse the parsed value instead of reading the file again.
const selkora::Map& golden() {
    static const selkora::Value value = [] {
        std::ifstream in(std::string(SELKORA_FIXTURES) + "/calibrate/registration_golden.json");
        return selkora::parse_json(std::string{std::istreambuf_iterator<char>(in), {}});
    }();
    return value.as_map();
}

// Converts a JSON list to doubles, keeping the list's order.
std::vector<double> numbers(const selkora::Value& list) {
    std::vector<double> out;
    for (const auto& v : list.as_list())
        out.push_back(v.as_double());
    return out;
}

// Takes the first four numbers of a list as the CGS coefficients; `at` throws std::out_of_range if
// the list holds fewer than four.
CgsCoefficients coefficients(const selkora::Value& list) {
    const auto v = numbers(list);
    return {v.at(0), v.at(1), v.at(2), v.at(3)};
}

TEST(AdjustWavelengthRegistration, MatchesNumpyOnASyntheticHgArSpectrum) {
    const auto spec = numbers(golden().at("spec"));
    const CgsCoefficients manufacturer = coefficients(golden().at("manufacturer"));
    // Each named case holds its own pre_shift, expected coefficients and expected peaks, and the
    // same spectrum is adjusted once per case.
    for (const char* name : {"no_shift", "pre_shift"}) {
        SCOPED_TRACE(name);
        const selkora::Map& expected = golden().at(name).as_map();
        std::vector<std::string> warnings;
        const AdjustedRegistration result = adjust_wavelength_registration(
            manufacturer, spec, expected.at("pre_shift").as_double(), 4, Significant_HgAr_cw,
            [&](const std::string& w) { warnings.push_back(w); });
        const CgsCoefficients c = coefficients(expected.at("coefficients"));
        // The tolerance is relative to each expected coefficient: for c0 = 908.0 it is 9.08e-7,
        // while for c3 = -8.0e-11 it is 8.0e-20.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(result.coefficients[i], c[i], 1e-9 * std::abs(c[i])) << i;
        const auto peaks = numbers(expected.at("peaks"));
        ASSERT_EQ(result.peak_wavelengths.size(), peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i)
            EXPECT_NEAR(result.peak_wavelengths[i], peaks[i], 1e-9) << i;
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(AdjustWavelengthRegistration, PeaksAlreadyOnTheirLinesSettleAtOnce) {
    const CgsCoefficients c{908.0, -0.2915, -5.0e-7, -8.0e-11};
    const std::vector<double> wl = corvex::compute_wavelength(c);
    // Flat background of 10 with a symmetric 500/1000/500 triangle at each listed channel, so each
    // peak centres exactly on channel k.
    std::vector<double> spec(wl.size(), 10.0), lines;
    for (const std::size_t k : {150, 600, 1100, 1500, 1900}) {
        spec[k] = 1000;
        spec[k - 1] = spec[k + 1] = 500;
        // Each line is set to its own channel's wavelength, so the manufacturer coefficients
        // already fit and the adjustment should return them unchanged.
        lines.push_back(wl[k]);
    }
    std::vector<std::string> warnings;
    const AdjustedRegistration result = adjust_wavelength_registration(
        c, spec, 0, 4, lines, [&](const std::string& w) { warnings.push_back(w); });
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(result.coefficients[i], c[i], 1e-9 * std::abs(c[i])) << i;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NEAR(result.peak_wavelengths[i], lines[i], 1e-9);
    EXPECT_TRUE(warnings.empty());
}

TEST(AdjustWavelengthRegistration, ALineWithoutChannelsInItsWindowFails) {
    const std::vector<double> spec(2048, 1.0);
    // Wavelengths from 5011 to 7058 nm: no channel near the first line.
    try {
        // Only coefficients and spectrum are passed, so the remaining arguments take their
        // defaults; the error names 313.155 nm as the line with no channel in its window.
        adjust_wavelength_registration({5000, 1, 0, 0}, spec);
        FAIL() << "no error";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "No channel within 4 nm of the HgAr line at 313.155 nm.");
    }
}

} // namespace
} // namespace calibration
