// The small shared pieces: recording date-times, sides, head headers, spectrometer serials and
// the printf forms of the numbers in the files.
#include "calibrate/heads.h"
#include "calibrate/number_format.h"
#include "calibrate/record_datetime.h"
#include "calibrate/spectrometer_serial.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>

namespace calibration {
namespace {

TEST(RecordDatetime, ComesFromTheFileNameOfTextAndRawRecordings) {
    // The folder part is ignored. Names ending in an 8-digit field and a 6-digit field give both,
    // joined with T and ending in Z; the other names give their last field.
    const std::pair<const char*, const char*> cases[] = {
        {"CX_R0001_20210401.txt", "20210401"},
        {"/data/lab/A_B_R12_345.raw", "345"},
        {"A_20210401_103917.raw", "20210401T103917Z"},
        {"CORVEX_0123_20240315_093005.raw", "20240315T093005Z"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(get_record_datetime(name), expected) << name;
}

TEST(RecordDatetime, OtherFilesGiveTheirStatusChangeTime) {
    // README.md matches none of those name forms, so only the shape of the returned time is
    // checked. A file that does not exist throws IoError.
    const std::string text = get_record_datetime(SELKORA_TEMPLATES "/README.md");
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d{8}T\\d{6}Z"))) << text;
    EXPECT_THROW(get_record_datetime("/nonexistent/recording.bin"), selkora::IoError);
}

TEST(Heads, SideTableAndFrameHeaders) {
    EXPECT_EQ(head_side_name("PRT"), "Port");
    EXPECT_EQ(head_side_name("SBD"), "Starboard");
    EXPECT_THROW(head_side_name("Port"), selkora::ValueError);
    // The serial is the last four characters, so MRDDI40042 counts as head 0042 and MRDYDZ00077 as
    // head 0077.
    const std::vector<std::string> headers{"MRDDI40042", "MRDYLZ0007", "MRDXDZ0007", "MRDXLZ0007",
                                           "MRDYDZ00077"};
    // Returns the first light header and the first dark header of head 7, in that order, and
    // passes over the later MRDXLZ0007.
    EXPECT_EQ(get_frame_headers(headers, 7),
              (std::array<std::string, 2>{"MRDYLZ0007", "MRDXDZ0007"}));
    const auto error = [&](const std::vector<std::string>& list, int sn) -> std::string {
        try {
            get_frame_headers(list, sn);
        } catch (const selkora::ValueError& e) {
            return e.what();
        }
        return "no error";
    };
    // The error messages end with a space.
    EXPECT_EQ(error(headers, 8), "No light frames for requested head 0008. ");
    // A C frame does not count as a dark frame.
    EXPECT_EQ(error({"MRDXLZ0008", "MRDXCZ0008"}, 8), "No dark frames for requested head 0008. ");
    // Each serial is listed once, in order of first appearance.
    EXPECT_EQ(head_serials(headers), "0042, 0007, 0077");
}

TEST(SpectrometerSerial, DigitsAreSixDigitNumbersOtherTextStays) {
    EXPECT_EQ(SpectrometerSerial(456).text(), "000456");
    EXPECT_EQ(SpectrometerSerial::from_text("456").text(), "000456");
    // A leading zero still counts as a number, while "-5" stays text.
    EXPECT_TRUE(SpectrometerSerial::from_text("0456").is_number());
    EXPECT_EQ(SpectrometerSerial::from_text("SBD1002").text(), "SBD1002");
    EXPECT_EQ(SpectrometerSerial::from_text("-5").text(), "-5");
    EXPECT_EQ(SpectrometerSerial("NA").text(), "NA");
}

TEST(NumberFormat, WritesWhatPrintfWrites) {
    // Halfway values such as 0.5, 2.5 and 812.5 at precision 0 check that rounding matches printf
    // as well as the digits.
    const double values[] = {0.5,  1.5,       2.5,     812.5,         -0.125, 0.0000093232784,
                             1e-7, 12345.675, 1.0 / 3, 6.02214076e23, -2e-10, 0.0};
    // The longest case, 6.02214076e23 with 12 decimals, needs 37 characters.
    char expected[512];
    for (const double v : values)
        for (const int precision : {0, 1, 2, 3, 5, 6, 12}) {
            std::snprintf(expected, sizeof expected, "%.*f", precision, v);
            EXPECT_EQ(fixed(v, precision), expected) << v << " " << precision;
            std::snprintf(expected, sizeof expected, "%.*e", precision, v);
            EXPECT_EQ(exponent(v, precision), expected) << v << " " << precision;
        }
    EXPECT_EQ(fixed(std::nan(""), 3), "nan");
    EXPECT_EQ(fixed(-INFINITY, 3), "-inf");
    EXPECT_EQ(exponent(1.23456e-6, 6), "1.234560e-06");
    EXPECT_EQ(shortest(4), "4");
    EXPECT_EQ(shortest(313.155), "313.155");
}

} // namespace
} // namespace calibration
