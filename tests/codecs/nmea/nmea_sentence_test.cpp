/*
 * Checks the NMEA parser. parse_sentence fills a Sentence and returns null on success, or non-null
 * when it refuses the line. degrees turns a ddmm.mmm text and a hemisphere letter into signed
 * degrees, or NaN. sentence_types lists the known sentence types with their field names.
 */
#include "codecs/nmea/nmea_sentence.h"
#include "codecs/nmea/sentence_fields.h"

#include <gtest/gtest.h>

#include <cmath>

using nmea::Sentence;

TEST(NmeaSentence, SplitsAddressAndFieldsAndChecksTheChecksum) {
    Sentence s;
    ASSERT_EQ(nmea::parse_sentence(
                  "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", s),
              nullptr);
    EXPECT_EQ(s.address, "GPGGA");
    // After the two-letter talker, the type is the last three letters of the address.
    EXPECT_EQ(s.type(), "GGA");
    // Fields are counted after the address, up to the checksum. The empty field before "*47" is
    // kept, so there are 14.
    ASSERT_EQ(s.fields.size(), 14U);
    EXPECT_EQ(s.fields[0], "123519");
    EXPECT_EQ(s.fields[13], "");
    // Lower-case hexadecimal, surrounding blanks, '!' and no checksum are all sentences.
    EXPECT_EQ(nmea::parse_sentence("  $HEHDT,274.07,T*19  ", s), nullptr);
    EXPECT_EQ(nmea::parse_sentence("$GPZDA,201530.00,04,07,2002,00,00*60", s), nullptr);
    EXPECT_EQ(nmea::parse_sentence("!AIVDM,1,1,,B,15M67FC000G?ufbE`FepT@3n00Sa,0*5c", s), nullptr);
    EXPECT_EQ(nmea::parse_sentence("$PGRMZ,246,f,3", s), nullptr);
    // For the address PGRMZ the type is its last three letters, RMZ, but PSXN below gives an empty
    // type.
    EXPECT_EQ(s.type(), "RMZ");
    EXPECT_EQ(nmea::parse_sentence("$PSXN,23,1", s), nullptr);
    EXPECT_EQ(s.type(), "");
}

TEST(NmeaSentence, RefusesWhatIsNotASentence) {
    // Each line breaks one rule. The rules are: no leading $ or !, no fields, an empty or
    // non-alphanumeric address, a wrong checksum, a checksum that is not exactly two hex digits, a
    // control byte, a non-ASCII byte, and a trailing carriage return.
    const std::vector<std::string> bad = {
        "",
        "GPGGA,1",
        "$GPGGA",
        "$,1,2",
        "$GP-GA,1",
        "$HEHDT,274.07,T*18",
        "$HEHDT,274.07,T*0",
        "$HEHDT,274.07,T*0G",
        "$HEHDT,274.07,T*199",
        std::string("$HEHDT,274.07,T\x01"),
        "$HEHDT,27\xC3\xA9,T",
        "$HEHDT,274.07,T\r",
    };
    Sentence s;
    for (const auto& line : bad)
        EXPECT_NE(nmea::parse_sentence(line, s), nullptr) << line;
}

TEST(NmeaSentence, ReadsSignedDegreesOrNaN) {
    // True reads two degree digits and false reads three. 4807.038 N is 48 + 7.038/60 ≈ 48.1173,
    // while W and S make the result negative.
    EXPECT_DOUBLE_EQ(nmea::degrees("4807.038", "N", true), 48 + 7.038 / 60);
    EXPECT_DOUBLE_EQ(nmea::degrees("01131.000", "W", false), -(11 + 31.0 / 60));
    EXPECT_DOUBLE_EQ(nmea::degrees("0000.5", "S", true), -0.5 / 60);
    // NaN comes back for empty text, a missing or foreign hemisphere letter (E for a latitude), a
    // non-digit, too few digits before the point, or no fraction.
    for (const auto& [ddmm, hemisphere] :
         std::vector<std::pair<std::string, std::string>>{{"", "N"},
                                                          {"4807.038", ""},
                                                          {"4807.038", "E"},
                                                          {"48x7.038", "N"},
                                                          {"4807", "N"},
                                                          {"07.5", "N"},
                                                          {"4807.", "N"}})
        EXPECT_TRUE(std::isnan(nmea::degrees(ddmm, hemisphere, true))) << ddmm << hemisphere;
}

TEST(NmeaSentenceFields, HoldTheParserFieldNames) {
    const auto& types = nmea::sentence_types();
    // GGA comes first among the 15 types, and field index 5 of it is gps_qual.
    EXPECT_EQ(types.size(), 15U);
    EXPECT_EQ(types[0].type, "GGA");
    EXPECT_EQ(types[0].fields[5], "gps_qual");
    EXPECT_TRUE(types[0].has_position);
}
