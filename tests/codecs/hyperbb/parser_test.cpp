/*
 * Checks HyperBBParser, built from the plaque and temperature MAT fixtures and a data format name,
 * against golden TSV files and against fixed expectations. The helpers read golden rows as
 * tab-separated columns whose numeric cells are space-separated lists. They compare doubles with a
 * relative tolerance that needs exact agreement for NaN, infinities and zero, and they turn a
 * selkora::ValueError into its message. The tests cover chi_p and the temperature coefficients,
 * one frame's polynomial correction, calibration in all three formats, line splitting, format
 * selection, and the refusal of unusable calibrations or LED temperatures.
 */
#include "codecs/hyperbb/parser.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using hyperbb::HyperBBParser;

// Adjacent literal concatenation, so SELKORA_FIXTURES must expand to a string literal; every
// fixture path below is built from this folder.
const std::string FIXTURES = SELKORA_FIXTURES "/hyperbb/";
const std::string PLAQUE = FIXTURES + "plaque.mat";
const std::string TEMPERATURE = FIXTURES + "temperature.mat";

// std::getline drops a trailing empty part but keeps inner ones, so "a  b" gives {"a", "", "b"}
// and "a b " gives {"a", "b"}.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        parts.push_back(part);
    return parts;
}

// Each part goes through selkora::parse_double and is dereferenced, so a golden list must hold
// numbers separated by exactly one space.
std::vector<double> numbers(const std::string& text) {
    std::vector<double> values;
    for (const auto& part : split(text, ' '))
        values.push_back(*selkora::parse_double(part));
    return values;
}

// Rows of a golden file made by make_hyperbb.py, split at tabs.
std::vector<std::vector<std::string>> golden(const std::string& name) {
    // If the file cannot be opened, getline fails at once and no rows come back.
    std::ifstream in(FIXTURES + name);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);)
        rows.push_back(split(line, '\t'));
    return rows;
}

// The tolerance is relative: for an expected 1.16441 it is about 1.16e-12, and for an expected 0
// it is 0, so a zero must match exactly. An expected NaN needs a NaN, and an expected infinity
// needs the same infinity.
void expect_close(double actual, double expected, const std::string& what) {
    if (std::isnan(expected) || std::isinf(expected))
        EXPECT_TRUE(std::isnan(expected) ? std::isnan(actual) : actual == expected)
            << what << ": " << actual;
    else
        EXPECT_NEAR(actual, expected, 1e-12 * std::abs(expected)) << what;
}

// Only selkora::ValueError is caught; any other exception leaves the helper and fails the calling
// test.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const selkora::ValueError& e) {
        return e.what();
    }
    return "no error";
}

// Rows of golden_k.tsv are keyed by their first column. A chi_p row holds one value. A k row holds
// wavelengths, LED temperatures and the expected coefficients in columns 1 to 3. A mu row holds
// the expected mu vector.
TEST(HyperBBParser, ChiPAtTheInstrumentAngleAndTemperatureCorrectionsMatchScipy) {
    const HyperBBParser parser(PLAQUE, TEMPERATURE, "advanced");
    for (const auto& row : golden("golden_k.tsv")) {
        if (row[0] == "chi_p") {
            expect_close(parser.Xp(), *selkora::parse_double(row[1]), "chi_p");
            // This bound does not depend on the golden file, so a regenerated file cannot move
            // chi_p unnoticed.
            EXPECT_NEAR(parser.Xp(), 1.16441, 5e-6);
        } else if (row[0] == "k") {
            // Both lists are passed as they stand, and the result must have as many entries as the
            // golden list.
            const auto k =
                parser.compute_temperature_coefficients(numbers(row[1]), numbers(row[2]));
            const auto expected = numbers(row[3]);
            ASSERT_EQ(k.size(), expected.size());
            for (std::size_t i = 0; i < k.size(); ++i)
                expect_close(k[i], expected[i], "k at " + row[1] + " / " + row[2]);
        } else if (row[0] == "mu") {
            const auto expected = numbers(row[1]);
            ASSERT_EQ(parser.mu().size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                expect_close(parser.mu()[i], expected[i], "mu");
        }
    }
}

TEST(HyperBBParser, TheCorrectionOfOneFrameIsItsWavelengthsPolynomialAtTheLedTemperature) {
    const HyperBBParser parser(PLAQUE, TEMPERATURE, "advanced");
    // Row 10 of coeff (wavelength 530), as make_hyperbb.py builds it.
    const double wl = 530;
    // For 530: c2 = 2e-5 * 1.53 = 3.06e-5 and c1 = -1.5e-3 * (1 + 100 / 600) = -1.75e-3, while c0
    // carries the sine term.
    const double c2 = 2e-5 * (1 + wl / 1000), c1 = -1.5e-3 * (1 + (wl - 430) / 600),
                 c0 = 1.0 + 0.02 * std::sin(wl / 50), t = 22.37;
    // The expected value is c2*t^2 + c1*t + c0 in nested form, held to 1e-14 absolute.
    EXPECT_NEAR(parser.compute_temperature_coefficients({wl}, {t})[0], (c2 * t + c1) * t + c0,
                1e-14);
}

// Each golden frame row holds the format and the raw line. After those comes either the word
// error, or beta_u, bb, gain and a zero-reference flag that is true only when written as 1.
TEST(HyperBBParser, CalibratesFramesOfEveryFormatAsTheGoldenScript) {
    // There is one parser per format name, looked up by each row's first column; parsers.at throws
    // for any other name.
    std::map<std::string, HyperBBParser> parsers;
    for (const char* format : {"legacy", "advanced", "light"})
        parsers.emplace(format, HyperBBParser(PLAQUE, TEMPERATURE, format));
    for (const auto& row : golden("golden_frames.tsv")) {
        const HyperBBParser& parser = parsers.at(row[0]);
        const std::vector<double> frame = parser.parse(row[1]);
        // Even rows marked error must parse to one value per frame variable, so their failure has
        // to come from calibrate.
        ASSERT_EQ(frame.size(), parser.FRAME_VARIABLES().size()) << row[1];
        if (row[2] == "error") {
            EXPECT_THROW(parser.calibrate(frame), selkora::ValueError) << row[1];
            continue;
        }
        const hyperbb::CalibratedFrame result = parser.calibrate(frame);
        expect_close(result.beta_u, *selkora::parse_double(row[2]), "beta_u of " + row[1]);
        expect_close(result.bb, *selkora::parse_double(row[3]), "bb of " + row[1]);
        EXPECT_EQ(result.gain, std::stoi(row[4])) << row[1];
        EXPECT_EQ(result.zero_reference, row[5] == "1") << row[1];
    }
}

// The first golden frame line has 31 blank-separated fields, the advanced count. A line with a
// different count gives an empty frame, while a bad value in a line of the right count throws.
TEST(HyperBBParser, SplitsLinesAtBlanksAndRefusesOtherFieldCounts) {
    const HyperBBParser advanced(PLAQUE, TEMPERATURE, "advanced");
    const HyperBBParser legacy(PLAQUE, TEMPERATURE, "legacy");
    const std::string line = golden("golden_frames.tsv").at(0).at(1);
    const std::vector<double> frame = advanced.parse(line);
    ASSERT_EQ(frame.size(), 31u);
    EXPECT_EQ(frame[0], 7);
    EXPECT_TRUE(std::isnan(frame[2])); // Date
    EXPECT_TRUE(std::isnan(frame[3])); // Time
    EXPECT_EQ(frame[5], 530);
    EXPECT_EQ(advanced.FRAME_VARIABLES()[28], "SupplyVolt");
    EXPECT_EQ(advanced.FRAME_TYPES()[2], "text");
    EXPECT_TRUE(legacy.parse(line).empty()); // 31 fields for 30
    // One field too many is refused in the same way as one too few.
    EXPECT_TRUE(advanced.parse(line + " 1").empty());
    // A lone carriage return and an empty string also give empty frames instead of throwing.
    EXPECT_TRUE(advanced.parse("\r").empty());
    EXPECT_TRUE(advanced.parse("").empty());
    std::string malformed = line;
    // The replacement has the same length, so only that one number is spoiled and the field count
    // is kept.
    malformed.replace(malformed.find("3000.5"), 6, "30x0.5");
    EXPECT_THROW(advanced.parse(malformed), selkora::ValueError);
    // The blanks around 4400 are kept, so the count stays 31 and only the integer column receives
    // a real value.
    std::string real_as_int = line;
    real_as_int.replace(real_as_int.find(" 4400 "), 6, " 44.5 "); // StepPos is an integer
    EXPECT_THROW(advanced.parse(real_as_int), selkora::ValueError);
}

// Format names match in any letter case: LIGHT selects LIGHT_DATA_FORMAT and Legacy gives the 30
// legacy variables. An unknown name throws ValueError with a fixed message.
TEST(HyperBBParser, ChoosesTheDataFormatInAnyLetterCase) {
    EXPECT_EQ(HyperBBParser(PLAQUE, TEMPERATURE, "LIGHT").data_format(),
              HyperBBParser::LIGHT_DATA_FORMAT);
    EXPECT_EQ(HyperBBParser(PLAQUE, TEMPERATURE, "Legacy").FRAME_VARIABLES().size(), 30u);
    // The temporary is built only so that its constructor can throw.
    EXPECT_EQ(error_of([] { HyperBBParser(PLAQUE, TEMPERATURE, "fast"); }),
              "Data format not recognized.");
}

// Each unusable calibration has its own message: a plaque with differing wavelengths, LED
// temperatures spanning more than 1000 degC, and a file without the cal structure (here the
// temperature file given as the plaque).
TEST(HyperBBParser, RefusesCalibrationsThatCannotBeUsed) {
    EXPECT_EQ(error_of([] { HyperBBParser(FIXTURES + "plaque_5wl.mat", TEMPERATURE, "light"); }),
              "Wavelength from calibration files don't match.");
    EXPECT_EQ(error_of([] { HyperBBParser(FIXTURES + "plaque_hot.mat", TEMPERATURE, "light"); }),
              "Calibration field cal.muLedTemp: LED temperatures span more than 1000 degC.");
    EXPECT_EQ(error_of([] { HyperBBParser(TEMPERATURE, TEMPERATURE, "light"); }),
              "Missing structure cal in MAT-file.");
    // Any ValueError message passes here; only its presence is checked.
    EXPECT_NE(error_of([] { HyperBBParser(PLAQUE, FIXTURES + "none.mat", "light"); }), "no error");
}

// The light-format line below has 14 fields, with the LED temperature tenth. Parsing accepts nan,
// inf and 1e308 there, and only calibrate decides.
TEST(HyperBBParser, ANonFiniteLedTemperatureFailsItsFrameOnly) {
    const HyperBBParser parser(PLAQUE, TEMPERATURE, "light");
    for (const char* temperature : {"nan", "inf", "1e308"}) {
        const std::string line = "3 2024-05-01 12:00:00 550 2000 2800.5 1100.25 2300.5 3300.75 " +
                                 std::string(temperature) + " 18.25 3.5 12.1 0";
        const auto frame = parser.parse(line);
        ASSERT_FALSE(frame.empty());
        // 1e308 is finite, so it calibrates like any other temperature. nan and inf throw
        // ValueError for their frame, and the same parser goes on to the next value.
        if (std::string(temperature) == "1e308")
            EXPECT_NO_THROW(parser.calibrate(frame)); // a single temperature: a two-point grid
        else
            EXPECT_THROW(parser.calibrate(frame), selkora::ValueError) << temperature;
    }
}

} // namespace
