/*
 * Tests four text-file readers: the wavelength registration, wavelength-to-value tables, thermal
 * parameters and the stray-light matrix with its token reader. Each ParseFile fills public fields
 * of its object. Fatal problems print the message and a line feed, then throw KVSException;
 * fatal_message checks both and returns the message. Warnings are only printed, and parsing goes
 * on.
 */
#include "kvs_exception.h"
#include "stray_light_matrix.h"
#include "temp_dir.h"
#include "thermal_params.h"
#include "wavelength_reg.h"
#include "wavelength_to_value.h"

#include <functional>
#include <gtest/gtest.h>

namespace brosnel {
namespace {

using brosnel_test::TempDir;

// Runs action, which must raise KVSException after printing its message and a line feed.
std::string fatal_message(const std::function<void()>& action) {
    // Capture starts before the action, so everything printed, including the message's line feed,
    // is compared.
    testing::internal::CaptureStderr();
    std::string message = "(no exception)";
    try {
        action();
    } catch (const KVSCommon::KVSException& error) {
        message = error.what();
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, message + "\n");
    return message;
}

// ---- wavelength registration

HgArWavelengthReg read_registration(const TempDir& dir, const std::string& content) {
    // Writes the content to reg.txt and parses it, so each test states only the file text.
    HgArWavelengthReg registration;
    registration.ParseFile(dir.write("reg.txt", content));
    return registration;
}

TEST(BrosnelWavelengthRegistration, ReadsKeysInAnyCaseAndPixelLines) {
    TempDir dir;
    // Keys match in any case, and lines may end in CR LF, a lone CR or LF. An empty tab field
    // reads as 0. Pixel lines give pixel, manufacturer and registered wavelength, stored at index
    // 2058 - pixel, so pixel 11 fills index 2047. The bounds follow every pixel line, even an
    // overwritten one: the values 301.5, 899.5, 2 and 4 give low 2 and high 899.5.
    const auto reg = read_registration(
        dir, "# header\r\nspecsn\t321\r\nCGS_COEFFICIENTS\t300.5\t0.25\t\t-1e-6\r\n"
             "2058\t300.0\t301.5\r11\t900.0\t899.5\n100\t1\t2\n100\t3\t4");
    EXPECT_EQ(reg.spectrometer_sn, 321);
    EXPECT_EQ(reg.coefficients, (std::vector<double>{300.5, 0.25, 0.0, -1e-6}));
    EXPECT_EQ(reg.registered_wavelength[0], 301.5);
    EXPECT_EQ(reg.manufacturer_wavelength[0], 300.0);
    EXPECT_EQ(reg.registered_wavelength[2047], 899.5);
    EXPECT_EQ(reg.registered_wavelength[2058 - 100], 4.0) << "a pixel named twice keeps the later";
    EXPECT_EQ(reg.low_wavelength, 2.0);
    EXPECT_EQ(reg.high_wavelength, 899.5);
}

TEST(BrosnelWavelengthRegistration, KeyLinesAfterPixelLinesOverrideTheBounds) {
    TempDir dir;
    // The pixel line's registered 420 lies between the bounds, which end as LOWWL 350 and HIGHWL
    // 410.
    const auto reg = read_registration(dir, "LOWWL\t350\n500\t1\t420\nHIGHWL\t410\n");
    EXPECT_EQ(reg.low_wavelength, 350.0);
    EXPECT_EQ(reg.high_wavelength, 410.0);
}

// Without pixel lines the bounds keep their starting extremes, which any real wavelength will
// replace.
TEST(BrosnelWavelengthRegistration, WithoutPixelLinesKeepsZerosAndExtremeBounds) {
    TempDir dir;
    const auto reg = read_registration(dir, "SPECSN\t1\n");
    EXPECT_EQ(reg.registered_wavelength[5], 0.0);
    EXPECT_EQ(reg.low_wavelength, std::numeric_limits<double>::max());
    EXPECT_EQ(reg.high_wavelength, std::numeric_limits<double>::lowest());
}

TEST(BrosnelWavelengthRegistration, WarnsAboutUnknownKeysAndGoesOn) {
    TempDir dir;
    testing::internal::CaptureStderr();
    const auto reg = read_registration(dir, "# c\n\nSPECSN\t5\nFOO\tbar\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "HgArWavelengthReg::ParseFile  Unrecognozed Line  #: 2 : FOO\tbar\n");
    EXPECT_EQ(reg.spectrometer_sn, 5);
}

TEST(BrosnelWavelengthRegistration, MalformedFilesAreFatal) {
    TempDir dir;
    HgArWavelengthReg reg;
    // A pixel line with only two fields is fatal. The pixel-range error reports the accepted range
    // 11 to 2058.
    EXPECT_EQ(fatal_message([&] { read_registration(dir, "SPECSN\t5\n500\t1\n"); }),
              "HgArWavelengthReg::ParseFile  Unrecognozed Line  #: 2 : 500\t1\n");
    EXPECT_EQ(fatal_message([&] { read_registration(dir, "10\t1\t2\n"); }),
              "HgArWavelengthReg::ParseFile  Line #:1PixelNum: 10 not in range LowPix: 2058 : 11");
    EXPECT_EQ(fatal_message([&] { reg.ParseFile(dir.file("missing.txt")); }),
              "ERROR: Cannot open HgArWavelengthReg coefficient file " + dir.file("missing.txt"));
}

// ---- wavelength-to-value tables

TEST(BrosnelWavelengthTable, InterpolatesInsideAndGivesZeroOutside) {
    TempDir dir;
    WavelengthToValue table;
    // The first non-numeric line before any data becomes a header line. Comments and blank lines
    // are skipped, and text after the value is ignored. Interpolation is linear, so 375, halfway
    // between 350 and 400, gives 1.0. Outside the table it gives 0.
    table.ParseFile(dir.write("lamp.txt", "Lamp title\n# comment\n350 0.5\n\n400\t1.5 x\n"));
    EXPECT_EQ(table.header_lines, (std::vector<std::string>{"Lamp title"}));
    EXPECT_EQ(table.Interpolate(375), 1.0);
    EXPECT_EQ(table.Interpolate(350), 0.5);
    EXPECT_EQ(table.Interpolate(400), 1.5);
    EXPECT_EQ(table.Interpolate(349.9), 0.0);
    EXPECT_EQ(table.Interpolate(400.1), 0.0);
}

TEST(BrosnelWavelengthTable, CommentAfterDataIsSkippedButTextIsFatal) {
    TempDir dir;
    WavelengthToValue table;
    table.ParseFile(dir.write("ok.txt", "350 0.5\n# note\n400 1\n"));
    EXPECT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(fatal_message([&] { table.ParseFile(dir.write("t.txt", "350 0.5\nTitle\n")); }),
              "WavelengthToValue::ParseFile   Invalid Line: 2:Title");
    EXPECT_EQ(fatal_message([&] { table.ParseFile(dir.write("m.txt", "# c\n350   \n")); }),
              "WavelengthToValue::ParseFile   Missing Value: 2 350   ");
    EXPECT_EQ(fatal_message([&] { table.ParseFile(dir.file("none.txt")); }),
              "ERROR: Cannot open fileName " + dir.file("none.txt"));
}

TEST(BrosnelWavelengthTable, InterpolationWithoutEntriesIsFatal) {
    // An empty table cannot interpolate, and asking it to is fatal.
    const WavelengthToValue table;
    EXPECT_EQ(fatal_message([&] { table.Interpolate(500); }),
              "WavelengthToValue::Interpolate   No entries defined!");
}

// ---- thermal parameters

TEST(BrosnelThermalParameters, NeedsAllThreeKeysWithOneCharacterBeforeTheEqualsSign) {
    TempDir dir;
    ThermalCorrectionParams params;
    // A later SE0 replaces the earlier one. valid needs all three keys.
    params.ParseFile(dir.write("s.txt", "# c\nSE0 = 1.5\nXE0 = -2\nWED = 3e-2\nSE0 = 2.5\n"));
    EXPECT_TRUE(params.valid);
    EXPECT_EQ(params.SE0, 2.5);
    EXPECT_EQ(params.XE0, -2.0);
    EXPECT_EQ(params.WED, 0.03);

    testing::internal::CaptureStderr();
    // The key is the text up to one character before '=' and the value is the rest, so "SE0=1.5"
    // gives key SE, and "BAD = 2" gives value " 2". A line without '=' is warned about with its
    // number. With SE0 unset, valid is false.
    params.ParseFile(dir.write("p.txt", "SE0=1.5\nXE0 = 1\nno assignment\n"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ThermalCorrectionParams::ParseFile    Invalid Key Pair  Key: SE  value: 1.5\n"
              "ThermalCorrectionParams::ParseFile line#: 3  missing assignemnet: no assignment\n");
    EXPECT_FALSE(params.valid);
}

TEST(BrosnelThermalParameters, UnreadableFileIsFatal) {
    TempDir dir;
    ThermalCorrectionParams params;
    EXPECT_EQ(fatal_message([&] { params.ParseFile(dir.file("none.txt")); }),
              "ThermalCorrectionParams::ParseFile    Error opening file: " + dir.file("none.txt") +
                  "\n");
}

// ---- stray-light matrix

TEST(BrosnelStrayLightMatrix, ReadsSquareMatricesWithSingleSeparators) {
    TempDir dir;
    StrayLightCorrMatrix matrix;
    // Values may be separated by a comma or a tab, and CR LF and blank lines are accepted.
    matrix.ParseStrayLightLile(dir.write("m.txt", "1,2\r\n3\t4\n\n"));
    ASSERT_EQ(matrix.row_count(), 2u);
    EXPECT_EQ(matrix[1], (std::vector<double>{3, 4}));
    // A space is also a separator, so ", " leaves an empty token that counts as 0. A trailing
    // comma adds no value, so each row has three and the matrix is square.
    matrix.ParseStrayLightLile(dir.write("e.txt", "1, 2\n3,0,4\n5,6,7,\n"));
    EXPECT_EQ(matrix[0], (std::vector<double>{1, 0, 2})) << "an empty token counts as 0";
    // An empty file yields a matrix with no rows.
    matrix.ParseStrayLightLile(dir.write("z.txt", ""));
    EXPECT_EQ(matrix.row_count(), 0u);
}

TEST(BrosnelStrayLightMatrix, RaggedOrNonSquareMatricesAreFatal) {
    TempDir dir;
    StrayLightCorrMatrix matrix;
    // Every row must match the first row's length, and the row count must equal the width.
    // Indexing past the last row is fatal.
    EXPECT_EQ(fatal_message([&] { matrix.ParseStrayLightLile(dir.write("r.txt", "1,2\n3\n")); }),
              "StrayLightCorrMatrix::ParseStrayLightLile  Length of row: 1 len: 1 FirstRow Len: 2");
    EXPECT_EQ(
        fatal_message([&] { matrix.ParseStrayLightLile(dir.write("h.txt", "1,2\n3,4\n5,6\n")); }),
        "StrayLightCorrMatrix::ParseStrayLightLile  Height: 3  not same as width: 2");
    EXPECT_EQ(fatal_message([&] { matrix.ParseStrayLightLile(dir.file("none.txt")); }),
              "StrayLightCorrMatrix::ParseStrayLightLile Cannot open stray light file: " +
                  dir.file("none.txt"));
    matrix.ParseStrayLightLile(dir.write("ok.txt", "1\n"));
    EXPECT_EQ(fatal_message([&] { matrix[1]; }),
              "StrayLightCorrMatrix:operator[]  idx: 1 out of range: 1");
}

TEST(BrosnelStrayLightMatrix, TokenReaderStopsAtLineEndsAndHighBytes) {
    TempDir dir;
    // The line holds "ab", a comma, a byte above 127, "x" and a line feed. The reader returns a
    // token at a separator and an empty optional where the high byte, the line end or the end of
    // file stops it, in the order asserted below.
    std::FILE* file = std::fopen(dir.write("t.txt", "ab,\xc3x\n").c_str(), "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_matrix_token(file).value(), "ab");
    EXPECT_FALSE(read_matrix_token(file).has_value());
    EXPECT_EQ(read_matrix_token(file).value(), "x");
    EXPECT_FALSE(read_matrix_token(file).has_value());
    EXPECT_FALSE(read_matrix_token(file).has_value());
    std::fclose(file);
}

} // namespace
} // namespace brosnel
