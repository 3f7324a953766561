/*
 * Runs the calibration program in a temporary folder, then parses each written .cal file with
 * meridane::Parser. The first test checks header fields and the four-row coefficient matrix
 * against the run's values; the second adds the thermal tables and checks that the parser reports
 * only the two response lines as unsupported. Any other warning, a wrong channel count or wrong
 * coefficients fail the check.
 */
#include "codecs/meridane/parser.h"
#include "fixture_recording.h"
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace brosnel_test {
namespace {

namespace fs = std::filesystem;

// The files Brosnel writes are read back by the telemetry codec, as Selkora does after a legacy
// calibration: every definition must parse and carry the run's coefficients.
TEST(BrosnelCodecCrossCheck, CalibrationFilesParseWithTheTelemetryCodec) {
    TempDir dir;
    const fs::path fixtures = fs::path(SELKORA_FIXTURES) / "brosnel";
    for (const char* name : {"wavereg.txt", "lamp.txt", "plaque.txt"}) {
        fs::copy_file(fixtures / name, dir.path() / name);
    }
    fixture_recording().write(dir.file("rec.raw"));
    fs::create_directory(dir.path() / "CalFiles");
    const ProgramResult result =
        run_brosnel_program(dir.path(), {"-A", "Port", "-O", "0.5", "-Z", "2", "0123", "rec.raw",
                                         "rec.raw", "wavereg.txt", "lamp.txt", "plaque.txt"});
    ASSERT_EQ(result.exit_code, 0) << result.err;

    for (const char encoding : {'Y', 'X'}) {
        for (const char kind : {'D', 'L', 'C'}) {
            const std::string type = std::string("MRD") + encoding + kind + "Z";
            SCOPED_TRACE(type);
            std::vector<std::string> warnings;
            const meridane::Parser parser(
                dir.path() / "CalFiles" / ("Corvex-" + type + "0123.cal"), false,
                [&](const std::string& warning) { warnings.push_back(warning); });
            EXPECT_TRUE(warnings.empty());
            EXPECT_EQ(parser.frame_header, type + "0123");
            EXPECT_EQ(parser.sn, 123);
            // Y files have variable frame length; X files have fixed length 4169 and no checksum
            // index.
            EXPECT_EQ(parser.variable_frame_length, encoding == 'Y');
            if (encoding == 'X') {
                EXPECT_EQ(parser.frame_length, 4169);
                EXPECT_EQ(parser.check_sum_index, -1);
            }
            // Temperature 1.125 and dark average 765.0 come from the fixture recording.
            EXPECT_EQ(parser.calibration_temperature, 1.125);
            EXPECT_EQ(parser.calibration_dark_average, 765.0);
            EXPECT_EQ(parser.core_groupname, "LU");
            ASSERT_EQ(parser.core_variables.size(), 2048u);
            ASSERT_TRUE(parser.core_cal_coefs.has_value());
            const meridane::CoefficientMatrix& coefs = *parser.core_cal_coefs;
            // The four rows are dark, calibration, immersion and time coefficients.
            ASSERT_EQ(coefs.size(), 4u);
            // Channel 1 of the fixture: dark mean 812.0, light-minus-dark frames carry dark 0.
            EXPECT_EQ(coefs[0][0], kind == 'C' ? 0.0 : 812.0);
            EXPECT_GT(coefs[1][1000], 0.0);
            EXPECT_NEAR(coefs[2][1000], 1.73, 0.02);
            // Time is (128 + 0.5) / 1000 = 0.1285 because of -O 0.5.
            EXPECT_EQ(coefs[3][2047], 0.1285);
        }
    }
}

// With the thermal characterizations, each file also holds the response lines and their
// coefficient line; the codec notes them as unsupported and reads on.
TEST(BrosnelCodecCrossCheck, FilesWithThermalCharacterizationsParseToo) {
    TempDir dir;
    const fs::path fixtures = fs::path(SELKORA_FIXTURES) / "brosnel";
    for (const char* name :
         {"wavereg.txt", "lamp.txt", "plaque.txt", "spec_temp.txt", "dark_ave.txt"}) {
        fs::copy_file(fixtures / name, dir.path() / name);
    }
    fixture_recording().write(dir.file("rec.raw"));
    fs::create_directory(dir.path() / "CalFiles");
    const ProgramResult result = run_brosnel_program(
        dir.path(), {"-A", "Port", "-Z", "2", "-S", "spec_temp.txt", "-D", "dark_ave.txt", "0123",
                     "rec.raw", "rec.raw", "wavereg.txt", "lamp.txt", "plaque.txt"});
    ASSERT_EQ(result.exit_code, 0) << result.err;

    for (const char* type : {"MRDYDZ", "MRDYLZ", "MRDYCZ", "MRDXDZ", "MRDXLZ", "MRDXCZ"}) {
        SCOPED_TRACE(type);
        std::vector<std::string> warnings;
        const meridane::Parser parser(
            dir.path() / "CalFiles" / ("Corvex-" + std::string(type) + "0123.cal"), false,
            [&](const std::string& warning) { warnings.push_back(warning); });
        // Exactly these two warnings, in this order; any other warning fails the test.
        EXPECT_EQ(warnings, (std::vector<std::string>{"RSP_SPEC_TEMP not supported",
                                                      "RSP_DARK_AVER not supported"}));
        EXPECT_EQ(parser.response_temperature, "QCORR");
        EXPECT_EQ(parser.core_variables.size(), 2048u);
    }
}

} // namespace
} // namespace brosnel_test
