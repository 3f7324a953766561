/*
 * Tests frame statistics, channel calibration and file naming directly, without running the
 * program. stores_with fills FrameStores by hand, storing every count and time through as_found.
 * compute_frame_statistics then picks the integration time and frames and averages them, and
 * calibrate_channels turns those statistics plus the wavelength, lamp and plaque tables into
 * per-channel dark, calibration and immersion coefficients. The light selection cases trace the
 * averages for different frame runs.
 */
#include "cal_file_writer.h"
#include "calibration.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace brosnel {
namespace {

// Lays the value out as big-endian bytes and reads them back in host order, so on a little-endian
// host 0x0102 is stored as 0x0201.
uint16_t as_found(uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value & 0xff)};
    uint16_t stored;
    std::memcpy(&stored, bytes, sizeof stored);
    return stored;
}

// Stores with one dark frame and light frames of the given integration times; light frame j
// counts 1000 + j in every channel.
std::unique_ptr<FrameStores> stores_with(std::vector<uint16_t> dark_times,
                                         std::vector<uint16_t> light_times) {
    auto stores = std::make_unique<FrameStores>();
    for (uint16_t time : dark_times) {
        // Frame j gets dark average 800 + j and counts 100 + j in every channel; the count grows
        // by one per frame.
        const int j = stores->dark_count++;
        stores->dark_inttime[j] = as_found(time);
        stores->dark_average[j] = as_found(static_cast<uint16_t>(800 + j));
        stores->dark_spectra[j].fill(as_found(static_cast<uint16_t>(100 + j)));
    }
    for (uint16_t time : light_times) {
        const int j = stores->light_count++;
        stores->light_inttime[j] = as_found(time);
        // Temperature -100 + j goes through int16_t, so negative values are stored as two's
        // complement.
        stores->light_temperature[j] = as_found(static_cast<uint16_t>(int16_t(-100 + j)));
        stores->light_spectra[j].fill(as_found(static_cast<uint16_t>(1000 + j)));
    }
    return stores;
}

struct SelectionCase {
    const char* name;
    std::vector<uint16_t> light_times;
    std::string selection;
    double light_mean;
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class LightSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(LightSelection, DiscardsTheFirstTenthOfTheTrailingRun) {
    const SelectionCase& c = GetParam();
    // A single dark frame whose integration time matches the last light frame, giving dark counts
    // of 100.
    const auto stores = stores_with({c.light_times.back()}, c.light_times);
    testing::internal::CaptureStderr();
    const FrameStatistics stats = compute_frame_statistics(*stores, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.selection);
    EXPECT_TRUE(stats.data_ok);
    EXPECT_EQ(stats.integration_time, c.light_times.back());
    // TenFrames uses frames 1..9, mean of 1001..1009 = 1005; NineFrames drops none, mean of
    // 1000..1008 = 1004; TwentyFrames uses 2..19, mean 1010.5; net counts subtract the dark 100.
    EXPECT_DOUBLE_EQ(stats.light_mean[7], c.light_mean);
    EXPECT_DOUBLE_EQ(stats.net_counts[7], c.light_mean - 100);
}

// c..d is the trailing run of equal integration times and e the first frame kept after dropping
// its first tenth; the dark range is always 0..0 here.
std::string selection_lines(int time, int c, int d, int e) {
    return "Using integration time " + std::to_string(time) + "\nUsing dark  frames 0 .. 0\n" +
           "Havin light frames " + std::to_string(c) + " .. " + std::to_string(d) + "\n" +
           "Using light frames " + std::to_string(e) + " .. " + std::to_string(d) + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Brosnel, LightSelection,
    testing::Values(SelectionCase{"TenFrames", std::vector<uint16_t>(10, 128),
                                  selection_lines(128, 0, 9, 1), 1005.0},
                    SelectionCase{"NineFrames", std::vector<uint16_t>(9, 128),
                                  selection_lines(128, 0, 8, 0), 1004.0},
                    SelectionCase{"TwentyFrames", std::vector<uint16_t>(20, 128),
                                  selection_lines(128, 0, 19, 2), 1010.5},
                    SelectionCase{"OnlyTheTrailingRun",
                                  {100, 100, 200, 200, 200, 200, 200},
                                  selection_lines(200, 2, 6, 2),
                                  1004.0}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(BrosnelFrameStatistics, AveragesDarkFramesOfTheLightIntegrationTime) {
    // Only dark frames 1 and 2 match 128: counts (101 + 102) / 2 = 101.5, averages (801 + 802) / 2
    // = 801.5, light temperatures (-100 + -99) / 2 = -99.5 scaled by 0.01.
    const auto stores = stores_with({50, 128, 128}, {128, 128});
    testing::internal::CaptureStderr();
    const FrameStatistics stats = compute_frame_statistics(*stores, true);
    testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(stats.dark_mean[0], 101.5);
    EXPECT_DOUBLE_EQ(stats.dark_average, 801.5);
    EXPECT_DOUBLE_EQ(stats.spec_temperature, -99.5 * 0.01);
}

TEST(BrosnelFrameStatistics, IntegrationTimeMismatchGivesTheNominalValues) {
    // One dark frame matches, yet the run reports the mismatch with dark time 100 and falls back
    // to nominal values.
    const auto stores = stores_with({200, 100}, {200, 200});
    testing::internal::CaptureStderr();
    const FrameStatistics stats = compute_frame_statistics(*stores, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Integration time mismatch: Dark 100 != Light 200\n");
    EXPECT_FALSE(stats.data_ok);
    EXPECT_EQ(stats.integration_time, 10000);
    EXPECT_EQ(stats.dark_mean[0], 0.0);
    EXPECT_EQ(stats.light_mean[0], 0.0);
    EXPECT_EQ(stats.dark_average, 0.0);
    EXPECT_EQ(stats.spec_temperature, 0.0);
}

TEST(BrosnelFrameStatistics, MissingFramesOrRecordingGiveTheNominalValues) {
    const auto both = stores_with({128}, {128});
    const auto no_dark = stores_with({}, {128});
    const auto no_light = stores_with({128}, {});
    for (const auto& [stores, opened] :
         {std::pair{both.get(), false}, {no_dark.get(), true}, {no_light.get(), true}}) {
        const FrameStatistics stats = compute_frame_statistics(*stores, opened);
        EXPECT_FALSE(stats.data_ok);
        EXPECT_EQ(stats.integration_time, 10000);
        EXPECT_EQ(stats.net_counts[0], 0.0);
    }
}

TEST(BrosnelChannelCalibration, RadianceFollowsTheLampDistanceLaw) {
    RunSettings settings;
    char line[64];
    // Printed to twelve decimals to pin the exact value used by the coefficient test below.
    std::snprintf(line, sizeof line, "%.12f", plaque_radiance(2.0, 0.99, settings) / 10000);
    EXPECT_STREQ(line, "0.000009323278");
    EXPECT_DOUBLE_EQ(plaque_radiance(1.0, 0.99, settings), 0.99);
}

// Channel 0 sits at 500 inside both tables: with net counts 10000 its coefficient equals the
// radiance 0.093232... divided by 10000.
TEST(BrosnelChannelCalibration, CoefficientIsZeroWithoutPositiveCountsOrOutsideTheTables) {
    HgArWavelengthReg registration;
    registration.registered_wavelength.fill(500.0);
    registration.registered_wavelength[3] = 900.0;
    WavelengthToValue lamp;
    lamp.entries = {{400, 2.0}, {800, 2.0}};
    WavelengthToValue plaque;
    plaque.entries = {{400, 0.99}, {1000, 0.99}};
    FrameStatistics stats;
    stats.data_ok = true;
    stats.dark_mean.fill(812.7);
    stats.net_counts.fill(10000);
    stats.net_counts[1] = 0;
    stats.net_counts[2] = -5;
    RunSettings settings;
    const KVSCommon::ImmCoeffQuanAndFry model;
    const auto channels =
        calibrate_channels(stats, CalibrationTables{registration, lamp, plaque}, settings, model);
    // The dark mean 812.7 is truncated to 812, not rounded.
    EXPECT_EQ(channels[0].dark, 812);
    EXPECT_NEAR(channels[0].cal_coef, 9.323278e-6, 5e-13);
    EXPECT_DOUBLE_EQ(channels[0].imm_coef, model.immersion_coefficient(500, 20, 30));
    EXPECT_EQ(channels[1].cal_coef, 0.0);
    EXPECT_EQ(channels[2].cal_coef, 0.0);
    // Channel 3 at 900 lies beyond the lamp table's last entry at 800, so it gets coefficient 0.
    EXPECT_EQ(channels[3].cal_coef, 0.0);
}

TEST(BrosnelChannelCalibration, NominalChannelsHaveUnitCoefficients) {
    HgArWavelengthReg registration;
    registration.registered_wavelength.fill(500.0);
    const WavelengthToValue empty;
    // Default statistics give dark 0 and unit calibration and immersion coefficients.
    const FrameStatistics stats;
    const auto channels = calibrate_channels(stats, CalibrationTables{registration, empty, empty},
                                             RunSettings{}, KVSCommon::ImmCoeffQuanAndFry{});
    EXPECT_EQ(channels[0].dark, 0);
    EXPECT_EQ(channels[0].cal_coef, 1.0);
    EXPECT_EQ(channels[0].imm_coef, 1.0);
}

TEST(BrosnelCalibrationFileName, NamesFolderTypeSerialAndSuffixAtFullLength) {
    // The serial is zero-padded to four digits, and the folder depends on whether the calibration
    // is measured or nominal.
    EXPECT_EQ(calibration_file_name(true, 'Y', 'D', 123, ""), "CalFiles/Corvex-MRDYDZ0123.cal");
    EXPECT_EQ(calibration_file_name(false, 'Y', 'D', 123, ""),
              "CalFilesNominal/Corvex-MRDYDZ0123.cal");
    // A 300-character suffix must come through whole, not cut short.
    const std::string suffix = "-" + std::string(300, 'x');
    EXPECT_EQ(calibration_file_name(true, 'X', 'C', 7, suffix),
              "CalFiles/Corvex-MRDXCZ0007" + suffix + ".cal");
}

} // namespace
} // namespace brosnel
