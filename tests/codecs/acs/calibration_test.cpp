/*
 * Checks ACS calibration against values computed inside the test. It covers temperatures from
 * thermistor and external counts, and c and a spectra built from the raw counts with
 * per-wavelength offsets and a temperature correction interpolated over bins. It also covers a
 * temperature lying exactly on the first bin and a zero count that must stay confined to its own
 * element. The constants below mirror the fixture device file acs4.dev, so editing that file
 * requires editing them.
 */
#include "codecs/acs/acs.h"

#include "acs_fixture.h"
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace acs;

namespace {

// The fixture's calibration, written out again here so that the expected spectra do not come
// from the code under test.
const double X = 0.25;
const double OFFSET_C[] = {0.010, 0.020, 0.030, 0.040};
const double OFFSET_A[] = {-0.020, -0.010, 0.0, 0.010};
// The temperature bins in degrees Celsius; each row of DT_C and DT_A gives one correction per bin.
const double BINS[] = {10, 20, 30};
const double DT_C[4][3] = {
    {0.001, 0.002, 0.004}, {0.010, 0.020, 0.030}, {0, 0, 0}, {-0.010, 0, 0.010}};
const double DT_A[4][3] = {
    {0.003, 0.006, 0.009}, {-0.001, -0.002, -0.003}, {0.100, 0.200, 0.400}, {0.005, 0.005, 0.005}};

// Holds the end values outside [10, 30] and interpolates linearly inside. For example, at t =
// 23.726 with DT_C[1], i = 1, giving 0.020 + 0.3726 * 0.010 = 0.0237259.
double correction(const double (&row)[3], double t) {
    if (t <= BINS[0])
        return row[0];
    if (t >= BINS[2])
        return row[2];
    const int i = t < BINS[1] ? 0 : 1;
    return row[i] + (t - BINS[i]) / (BINS[i + 1] - BINS[i]) * (row[i + 1] - row[i]);
}

} // namespace

TEST(ACSCalibration, TemperaturesFromCounts) {
    // reference values from an independent evaluation of the thermistor and external formulas
    struct Case {
        double counts, internal;
    };
    for (const auto& c : {Case{20000, 71.46347068991281}, Case{45000, 23.72587908974532},
                          Case{50000, 11.664045530983515}, Case{55000, -6.411794578768195}})
        EXPECT_NEAR(ACS::compute_internal_temperature(c.counts), c.internal, 1e-9) << c.counts;
    EXPECT_NEAR(ACS::compute_external_temperature(25000), 32.29419816875, 1e-9);
    EXPECT_NEAR(ACS::compute_external_temperature(30000), 24.368915009999995, 1e-9);
    // outside the thermistor formula's domain
    EXPECT_THROW(ACS::compute_internal_temperature(0), std::domain_error);
    // Both this value and full scale lie outside the thermistor formula's domain, so each must
    // throw instead of returning a temperature.
    EXPECT_THROW(ACS::compute_internal_temperature(65535 * 4.516 / 5), std::domain_error);
    EXPECT_THROW(ACS::compute_internal_temperature(65535), std::domain_error);
}

TEST(ACSCalibration, SpectraWithOffsetsAndTemperatureCorrection) {
    const ACS acs(acs_fixture("acs4.dev"));
    struct Case {
        std::uint16_t t_int;
        double temperature;
        bool outside;
    };
    const Case cases[] = {
        {45000, 23.72587908974532, false},  // between the second and third bins
        {50000, 11.664045530983515, false}, // between the first and second
        {52000, 5.61567622301385, true},    // below the first: its corrections held
        {40000, 33.68433100854821, true},   // above the last
    };
    for (const auto& c : cases) {
        const RawFrameContainer raw = fixture_raw(c.t_int);
        // Passing true yields an external temperature (checked next), while the default call
        // leaves it empty.
        const CalibratedFrameContainer cal = acs.calibrate_frame(raw, true);
        EXPECT_NEAR(cal.internal_temperature, c.temperature, 1e-9);
        EXPECT_EQ(cal.flag_outside_calibration_range, c.outside) << c.t_int;
        ASSERT_TRUE(cal.external_temperature);
        EXPECT_NEAR(*cal.external_temperature, 32.29419816875, 1e-9);
        ASSERT_EQ(cal.c.size(), 4u);
        ASSERT_EQ(cal.a.size(), 4u);
        for (int k = 0; k < 4; ++k) {
            // Divides by X = 0.25, which is the same as multiplying by 4, matching the worked
            // value below.
            const double c_expected = OFFSET_C[k] -
                                      std::log(double(raw.c_sig[k]) / raw.c_ref[k]) / X -
                                      correction(DT_C[k], c.temperature);
            const double a_expected = OFFSET_A[k] -
                                      std::log(double(raw.a_sig[k]) / raw.a_ref[k]) / X -
                                      correction(DT_A[k], c.temperature);
            EXPECT_NEAR(cal.c[k], c_expected, 1e-12) << c.t_int << " c" << k;
            EXPECT_NEAR(cal.a[k], a_expected, 1e-12) << c.t_int << " a" << k;
        }
    }
    // one worked value: c at 532.3 nm and 23.726 degC
    EXPECT_NEAR(acs.calibrate_frame(fixture_raw()).c[1],
                0.020 - 4 * std::log(15000.0 / 21000.0) - (0.020 + 0.3725879089745 * 0.010), 1e-12);
    EXPECT_FALSE(acs.calibrate_frame(fixture_raw()).external_temperature);
}

TEST(ACSCalibration, ATemperatureExactlyOnTheFirstBinIsInsideTheRange) {
    std::ifstream in(acs_fixture("acs4.dev"), std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    const double at = ACS::compute_internal_temperature(45000);
    // 15 is the length of "\t10.0\t20.0\t30.0"; the bins become at, 30, 40. The assertion below
    // needs format_double to round-trip `at` exactly.
    text.replace(text.find("\t10.0\t20.0\t30.0"), 15,
                 "\t" + selkora::format_double(at) + "\t30.0\t40.0");
    ACS acs;
    acs.read_device_text(text);
    ASSERT_EQ(acs.t.front(), at);
    const CalibratedFrameContainer cal = acs.calibrate_frame(fixture_raw(45000));
    EXPECT_FALSE(cal.flag_outside_calibration_range);
    // On the first bin the correction is row[0] = 0.001 with no interpolation, and the temperature
    // counts as inside the range.
    EXPECT_NEAR(cal.c[0], 0.010 - 4 * std::log(10000.0 / 20000.0) - 0.001, 1e-12);
}

TEST(ACSCalibration, AZeroReferenceSpoilsOnlyItsOwnElement) {
    const ACS acs(acs_fixture("acs4.dev"));
    RawFrameContainer raw = fixture_raw();
    // In the expected formula, a zero c_ref makes sig/ref infinite so c[2] is infinite, and a zero
    // a_sig makes log 0 infinite so a[3] is infinite; the neighbouring elements must stay finite.
    raw.c_ref[2] = 0;
    raw.a_sig[3] = 0;
    const CalibratedFrameContainer cal = acs.calibrate_frame(raw);
    EXPECT_TRUE(std::isinf(cal.c[2]));
    EXPECT_TRUE(std::isinf(cal.a[3]));
    EXPECT_TRUE(std::isfinite(cal.c[1]));
    EXPECT_TRUE(std::isfinite(cal.a[2]));
}
