/*
 * Tests the HydroScat packet layer: fixed-width hex decoders, the packet checksum, unpack into a
 * DataPacket or HousekeepingPacket, and extract_from_raw_line into named fields in layout order.
 * It also checks which foreign, short or damaged lines give nothing, a ChecksumError or a
 * ValueError. Golden lines come from packets.txt through golden_packets.
 */
#include "codecs/hydroscat/errors.h"
#include "codecs/hydroscat/packet.h"

#include "hydroscat_fixture.h"

#include <gtest/gtest.h>

using namespace hydroscat;

TEST(HydroScatHex, FieldWidthsAndSignsInEitherCase) {
    // Hex digits in either case are read as two's complement at the stated width, so FFFF is -1
    // signed and 65535 unsigned. A bad digit or empty text throws.
    EXPECT_EQ(signed16("FFFF"), -1);
    EXPECT_EQ(signed16("ffff"), -1);
    EXPECT_EQ(signed16("8000"), -32768);
    EXPECT_EQ(signed16("7FFF"), 32767);
    EXPECT_EQ(unsigned16("FFFF"), 65535);
    EXPECT_EQ(signed8("FB"), -5);
    EXPECT_EQ(unsigned8("FF"), 255);
    EXPECT_EQ(signed32("FFFFFFFE"), -2);
    EXPECT_EQ(unsigned32("FFFFFFFE"), 4294967294u);
    EXPECT_THROW(signed16("12G4"), selkora::ValueError);
    EXPECT_THROW(signed16(""), selkora::ValueError);
}

TEST(HydroScatChecksum, ExcludesTheStarAndTheChecksumCharacters) {
    // '1' + '2' = 0x63; the star and the last two characters do not count.
    EXPECT_EQ(checksum("*12ZZ"), 0x63);
    // The first character is dropped whatever it is, so '#' gives the same sum.
    EXPECT_EQ(checksum("#12ZZ"), 0x63);
}

TEST(HydroScatUnpack, GoldenPacketsInBothLetterCases) {
    for (const GoldenPacket& golden : golden_packets()) {
        SCOPED_TRACE(golden.line);
        // A trailing CRLF is accepted.
        const auto packet = unpack(golden.line + "\r\n");
        ASSERT_TRUE(packet.has_value());
        if (golden.kind == "H") {
            const auto& h = std::get<HousekeepingPacket>(*packet);
            EXPECT_EQ(h.time, golden.seconds);
            EXPECT_EQ(h.ref[1], -201);
            EXPECT_EQ(h.back[7], -12);
            EXPECT_EQ(h.vsup_b, 121);
            EXPECT_EQ(h.vaux, -1234);
            continue;
        }
        const auto& data = std::get<DataPacket>(*packet);
        EXPECT_EQ(data.kind, golden.kind[0]);
        EXPECT_EQ(data.time, golden.seconds);
    }
}

TEST(HydroScatUnpack, RecordsNameEveryFieldInLayoutOrder) {
    const auto packets = golden_packets();
    const auto d = extract_from_raw_line(packets[0].line, 6);
    ASSERT_TRUE(d.has_value());
    // With 6 channels, a data line gives 21 named fields, with Time first and Checksum last.
    ASSERT_EQ(d->size(), 21u);
    EXPECT_EQ(d->begin()->first, "Time");
    EXPECT_EQ(d->at("Snorm3").as_int(), -1);
    EXPECT_EQ(d->at("GainStatus6").as_int(), 6);
    EXPECT_EQ(d->at("TempRaw").as_int(), 150);
    EXPECT_EQ((d->end() - 1)->first, "Checksum");

    const auto t = extract_from_raw_line(packets[1].line, 6);
    EXPECT_DOUBLE_EQ(t->at("Time").as_double(), packets[1].seconds); // hundredths 0x32: +0.5 s
    EXPECT_EQ(t->at("RawDepth").as_int(), -200);
    EXPECT_EQ(t->at("TempRaw").as_int(), 255);

    const auto h = extract_from_raw_line(packets[3].line, 6);
    // A housekeeping line gives 38 fields, with SigOff1 second.
    ASSERT_EQ(h->size(), 38u);
    EXPECT_EQ((h->begin() + 1)->first, "SigOff1");
    EXPECT_EQ(h->at("VAux").as_int(), -1234);
}

TEST(HydroScatUnpack, ForeignShortAndDamagedLines) {
    const std::string d = golden_packets()[0].line;
    struct Case {
        std::string line;
        enum { nothing, checksum_error, value_error } outcome;
    };
    // A bare *D, an unknown packet letter, a quoted message and blank lines give nothing. A line
    // cut to 40 characters or with zz inside a field is a ValueError. A line whose last two
    // characters read 00 is a ChecksumError.
    const std::vector<Case> cases = {
        {"*D", Case::nothing},
        {"*X" + d.substr(2), Case::nothing},
        {"'Sampling starts in 1 second", Case::nothing},
        {"", Case::nothing},
        {"   \r\n", Case::nothing},
        {d.substr(0, 40), Case::value_error},
        {d.substr(0, 58) + "00", Case::checksum_error},
        {d.substr(0, 20) + "zz" + d.substr(22), Case::value_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        switch (c.outcome) {
        case Case::nothing:
            EXPECT_FALSE(unpack(c.line).has_value());
            break;
        case Case::checksum_error:
            EXPECT_THROW(unpack(c.line), ChecksumError);
            break;
        case Case::value_error:
            EXPECT_THROW(unpack(c.line), selkora::ValueError);
            break;
        }
    }
}
