/*
 * Reads the fixture device file and checks every parsed field and the frame size derived from the
 * wavelength count. It checks how the model and decimal serial come from the hex serial field, and
 * the errors for files whose content contradicts their declared counts or formats. It also checks
 * the diagnostic text. Malformed files are made by replacing one exact snippet of the fixture, so
 * every snippet used here must stay present in acs4.dev.
 */
#include "codecs/acs/acs.h"
#include "codecs/acs/errors.h"

#include "acs_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace acs;

namespace {

std::string fixture_text() {
    std::ifstream in(acs_fixture("acs4.dev"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// If the snippet is absent, the EXPECT records a failure and replace at npos then throws
// std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

} // namespace

TEST(ACSDeviceFile, ReadsEveryField) {
    const ACS acs(acs_fixture("acs4.dev"));
    EXPECT_EQ(acs.serial_number, "0x53000131");
    EXPECT_EQ(acs.structure_version_number, 2);
    EXPECT_EQ(acs.baudrate, 38400);
    EXPECT_EQ(acs.output_wavelength, 4u);
    EXPECT_EQ(acs.depth_cal_offset, 0.5);
    EXPECT_EQ(acs.depth_cal_scale_factor, 10.25);
    EXPECT_EQ(acs.x, 0.25);
    EXPECT_EQ(acs.lambda_c, (std::vector<double>{400.1, 532.3, 540.0, 700.5}));
    EXPECT_EQ(acs.lambda_a, (std::vector<double>{400.3, 531.9, 676.1, 700.2}));
    EXPECT_EQ(acs.offset_c, (std::vector<double>{0.010, 0.020, 0.030, 0.040}));
    EXPECT_EQ(acs.offset_a, (std::vector<double>{-0.020, -0.010, 0.0, 0.010}));
    EXPECT_EQ(acs.t, (std::vector<double>{10, 20, 30}));
    ASSERT_EQ(acs.delta_t_c().size(), 4u);
    EXPECT_EQ(acs.delta_t_c()[1], (std::vector<double>{0.010, 0.020, 0.030}));
    EXPECT_EQ(acs.delta_t_a()[2], (std::vector<double>{0.100, 0.200, 0.400}));
    // 32 bytes plus 8 per wavelength (four 2-byte counts): 4 wavelengths give 64, and 86 give 720.
    EXPECT_EQ(acs.frame_length, 32u + 8 * 4);
    // The sixteen trailing H fields are one per count: four arrays times four wavelengths.
    EXPECT_EQ(acs.frame_descriptor, "!HBBlHHHHHHHIBBHHHHHHHHHHHHHHHH");
    EXPECT_EQ(acs.get_meter_type_str(), "ACS");
    // The decimal serial is the value after the leading byte: 0x53000131 gives 0x000131 = 305.
    EXPECT_EQ(acs.get_serial_number_str(), "305");
}

TEST(ACSDeviceFile, AnEightySixWavelengthPacketIs720Bytes) {
    const ACS acs(acs_fixture("acs86.dev"));
    EXPECT_EQ(acs.frame_length, 720u);
    EXPECT_EQ(acs.lambda_a.size(), 86u);
    EXPECT_EQ(acs.t.size(), 35u);
}

TEST(ACSDeviceFile, ModelAndSerialNumberComeFromTheSerialField) {
    struct Case {
        std::string field, serial_number, model, decimal;
    };
    // The field may lack "0x", use either case or carry surrounding blanks; it is stored lowercase
    // with "0x". A leading byte of 0x54 gives UnknownMeterType.
    const Case cases[] = {
        {"53000131", "0x53000131", "ACS", "305"},
        {"5300012A", "0x5300012a", "ACS", "298"},
        {"0x5300012a", "0x5300012a", "ACS", "298"},
        {"\t 54000010 \t", "0x54000010", "UnknownMeterType", "16"},
    };
    for (const auto& c : cases) {
        ACS acs;
        acs.read_device_text(replaced(fixture_text(), "53000131\t", c.field + "\t"));
        EXPECT_EQ(acs.serial_number, c.serial_number) << c.field;
        EXPECT_EQ(acs.get_meter_type_str(), c.model) << c.field;
        EXPECT_EQ(acs.get_serial_number_str(), c.decimal) << c.field;
    }
    EXPECT_EQ(acs_model_and_serial(acs_fixture("acs4.dev")),
              (std::pair<std::string, std::string>{"ACS", "305"}));
    // A default-constructed ACS has read no file, so both strings are empty.
    EXPECT_EQ(ACS().get_meter_type_str(), "");
    EXPECT_EQ(ACS().get_serial_number_str(), "");
}

TEST(ACSDeviceFile, RefusesFilesThatDoNotHoldWhatTheyDeclare) {
    struct Case {
        std::string from, to, message;
    };
    // Deleting this row leaves three wavelength rows under a declared count of 4.
    const std::string last_row = "C700.5\tA700.2\t0\t0.040\t0.010\t\t-0.010\t0.000\t0.010\t\t0.005"
                                 "\t0.005\t0.005\t;\n";
    // Each case checks only that the message contains the given fragment.
    const Case cases[] = {
        {last_row, "", "3 wavelength rows where 4 are declared"},
        {"4\t;\toutput wavelengths", "3\t;\toutput wavelengths",
         "4 wavelength rows where 3 are declared"},
        {"\t10.0\t20.0\t30.0\t;", "\t10.0\t20.0\t;", "2 temperature bins where 3 are declared"},
        {"\t0.003\t0.006\t0.009\t;", "\t0.003\t0.006\t;",
         "the row holds 3 c and 2 a temperature corrections where 3 temperature bins"},
        {"\t10.0\t20.0\t30.0\t;", "\t10.0\t30.0\t20.0\t;", "strictly ascending"},
        {"0.25\t;\tPath length", "quarter\t;\tPath length", "'quarter' is not a number"},
        {"C532.3\tA531.9", "C532.3\tX531.9", "a wavelength row holds"},
        {"53000131\t", "5300G131\t", "not hexadecimal"},
        {"4\t;\toutput wavelengths", "300\t;\toutput wavelengths", "outside 1 to 255"},
    };
    for (const auto& c : cases) {
        ACS acs;
        try {
            acs.read_device_text(replaced(fixture_text(), c.from, c.to));
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const ACSError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A missing file surfaces as ACSError, the same type as the parse errors.
    EXPECT_THROW(ACS("/nonexistent/acs.dev"), ACSError);
}

TEST(ACSDeviceFile, DescribesItselfForDiagnostics) {
    const std::string text = ACS(acs_fixture("acs4.dev")).to_text();
    EXPECT_NE(text.find("SN: 0x53000131 ACS 305\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BD: 38400\n"), std::string::npos);
    EXPECT_NE(text.find("WL(c): 4 400.1 532.3 540.0 700.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("T: 3 10.0 20.0 30.0\n"), std::string::npos);
    EXPECT_NE(text.find("FMT_F: !HBBlHHHHHHHIBBHHHH"), std::string::npos);
}
