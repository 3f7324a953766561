// Frame statistics and their grades, and the grader configuration.
#include "calibrate/graders.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace calibration {
namespace {

// std::get throws if the value holds the other alternative, so reading a grade as a number, or the
// reverse, errors the test.
double number(const StatValue& value) {
    return std::get<double>(value);
}

bool pass(const StatValue& value) {
    return std::get<bool>(value);
}

class Graders : public ::testing::Test {
protected:
    // Without this reset, a test that loads a configuration would leave it in place for the tests
    // that follow.
    void TearDown() override { reset_grader_cfg(); }
};

TEST_F(Graders, StatsOfTwoSpectra) {
    // Read as two-pixel frames, pixel 0 holds 0 and 2 and pixel 1 holds 0 and 4, and the four
    // values average 1.5. The third argument accepts "min" but not "max".
    const std::vector<double> data{0, 0, 2, 4};
    const Stats zero = compute_stats(data, 2);
    EXPECT_EQ(number(zero.mean), 1.5);
    EXPECT_EQ(number(zero.range), 2);
    EXPECT_EQ(number(zero.noise), 2);
    EXPECT_EQ(number(zero.noise_delta), 1);
    EXPECT_EQ(number(compute_stats(data, 2, "min").range), 1);
    EXPECT_THROW(compute_stats(data, 2, "max"), selkora::ValueError);
}

TEST_F(Graders, StatsSkipMissingSamples) {
    const double nan = std::nan("");
    const Stats stats = compute_stats(std::vector<double>{1, nan, 3, 5, nan, 9}, 2);
    // Pixel 0: 1, 3 and nan -> mean 2, deviation 1; pixel 1: nan, 5, 9 -> mean 7, deviation 2.
    EXPECT_EQ(number(stats.mean), 4.5);
    EXPECT_EQ(number(stats.noise), 2);
    EXPECT_EQ(number(stats.noise_delta), 1);
}

TEST_F(Graders, DarkAndLightThresholds) {
    Stats dark;
    dark.mean = 6600.0;
    dark.range = 100.0;
    dark.noise = 50.5;
    dark.noise_delta = 24.0;
    Stats grades = grade_dark_frames(dark);
    EXPECT_TRUE(pass(grades.mean));
    EXPECT_TRUE(pass(grades.range));
    EXPECT_FALSE(pass(grades.noise));
    EXPECT_TRUE(pass(grades.noise_delta));
    // 6600 passes and 6600.5 fails, so the dark mean limit lies between them.
    dark.mean = 6600.5;
    EXPECT_FALSE(pass(grade_dark_frames(dark).mean));

    Stats light;
    light.range = 30000.0;
    light.noise_delta = 70.0;
    grades = grade_light_frames(light);
    EXPECT_FALSE(pass(grades.range));
    EXPECT_TRUE(pass(grades.noise_delta));
    // Light grading leaves mean and noise as NaN numbers rather than grades.
    EXPECT_TRUE(std::isnan(number(grades.mean)));
    EXPECT_TRUE(std::isnan(number(grades.noise)));
    // The light range works the other way round: 30000 fails and 30000.5 passes.
    light.range = 30000.5;
    EXPECT_TRUE(pass(grade_light_frames(light).range));
}

TEST_F(Graders, ALoadedConfigurationReplacesTheWholeOne) {
    EXPECT_EQ(grader_setting("min_frame_number"), 40);
    std::istringstream file(R"({"dark_mean_threshold": 7000, "dark_range_threshold": 100.5})");
    load_grader_cfg(file);
    // Only the two loaded keys remain, so grading fails on the first setting it needs that the
    // file lacks.
    EXPECT_EQ(GRADER_CFG().size(), 2u);
    EXPECT_EQ(grader_setting("dark_range_threshold"), 100.5);
    Stats dark;
    dark.mean = 6800.0;
    try {
        grade_dark_frames(dark);
        FAIL() << "no error";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "Missing grader setting 'dark_noise_threshold'");
    }
    std::istringstream list("[1, 2]");
    EXPECT_THROW(load_grader_cfg(list), selkora::ValueError);
    std::istringstream broken("{");
    EXPECT_THROW(load_grader_cfg(broken), selkora::ValueError);
    // Failed loads throw and keep the configuration that was loaded before them.
    EXPECT_EQ(GRADER_CFG().size(), 2u);
}

} // namespace
} // namespace calibration
