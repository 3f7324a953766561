/*
 * Tests the INI reader behind HydroScat calibration files and the Calibration built on it. It
 * covers IniFile parsing rules and refusals, channel discovery in the hs6.cal fixture, calibrate
 * against golden packets from packets.txt, and a value that fails only when a packet needs it.
 */
#include "codecs/hydroscat/calibration.h"
#include "codecs/hydroscat/errors.h"

#include "hydroscat_fixture.h"

#include <gtest/gtest.h>

using namespace hydroscat;

TEST(HydroScatIni, SectionsKeysAndComments) {
    // The value is split at the first '=' and trimmed of spaces and CR, and keys match in any
    // case.
    const IniFile ini = IniFile::parse("; comment\n# another\n\n[General]\n  Serial = HS 1 = a \r\n"
                                       "DEPTHCAL=0.5\n[Channel 1]\nName=bb420\nname=bb421\n");
    ASSERT_EQ(ini.sections().size(), 2u);
    EXPECT_EQ(ini.section("General")->get("serial"), "HS 1 = a");
    EXPECT_EQ(ini.section("General")->get("DepthCal"), "0.5");
    // A key given twice keeps its first place and takes the last value.
    EXPECT_EQ(ini.section("Channel 1")->items.size(), 1u);
    EXPECT_EQ(ini.section("Channel 1")->get("NAME"), "bb421");
    EXPECT_EQ(ini.section("Missing"), nullptr);
}

TEST(HydroScatIni, RefusesWhatIsNotAnIniFile) {
    // A key before any section, an unclosed bracket, a line with no '=' and an empty key are each
    // an IniError.
    for (const char* text : {"Name=bb420\n[General]\n", "[General\n", "[General]\nno equal\n",
                             "[General]\n=value\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(IniFile::parse(text), IniError);
    }
    // A missing file is an IoError, not an IniError.
    EXPECT_THROW(IniFile::read(hydroscat_fixture("missing.cal")), selkora::IoError);
}

TEST(HydroScatCalibration, ChannelsEndAtTheFirstMissingNumber) {
    const Calibration cal = Calibration::read(hydroscat_fixture("hs6.cal"));
    EXPECT_EQ(cal.num_channels(), 6u); // "Channel 8" follows a gap
    EXPECT_EQ(cal.channel_names(),
              (std::vector<std::string>{"bb420", "bb852", "bb550", "fl470", "fl700", "bb700"}));
    EXPECT_EQ(cal.serial(), "HS6T01");
}

TEST(HydroScatCalibration, GoldenValues) {
    const Calibration cal = Calibration::read(hydroscat_fixture("hs6.cal"));
    for (const GoldenPacket& golden : golden_packets()) {
        // Housekeeping packets carry no calibrated values, so they are skipped.
        if (golden.kind == "H")
            continue;
        SCOPED_TRACE(golden.line);
        const auto packet = std::get<DataPacket>(*unpack(golden.line));
        const CalibratedData data = cal.calibrate(packet);
        EXPECT_EQ(data.time, golden.seconds);
        EXPECT_EQ(data.depth, golden.depth);
        EXPECT_EQ(data.temperature, golden.temperature);
        ASSERT_EQ(data.values.size(), golden.values.size());
        for (std::size_t i = 0; i < data.values.size(); ++i)
            EXPECT_DOUBLE_EQ(data.values[i], golden.values[i]) << "channel " << i + 1;
    }
}

TEST(HydroScatCalibration, AValueThatIsNotANumberFailsThePacketsThatNeedIt) {
    // Mu holds text after its number, yet constructing the Calibration still succeeds.
    const Calibration cal(IniFile::parse("[General]\nDepthCal=1\nDepthOff=0\nCalTemp=20\n"
                                         "[Channel 1]\nName=bb420\nMu=0.1 // typo\nTempCoeff=0\n"
                                         "Gain1=1\nGain2=1\nGain3=1\nRNominal=1\n"));
    DataPacket packet;
    packet.gain_status[0] = 0; // disabled: Mu is not needed
    EXPECT_EQ(cal.calibrate(packet).values, std::vector<double>{0.0});
    packet.gain_status[0] = 1;
    // With the channel enabled, Mu is needed, and its text fails as a ValueError.
    EXPECT_THROW(cal.calibrate(packet), selkora::ValueError);
}
