/*
 * Tests the field tables built for the text head frame, the fixed-layout binary frame and the
 * quillet frame. It passes built frames through meridane::Instrument to check that find_frame cuts
 * them out of a stream and that decode types each field. text_frame writes the header, 21
 * auxiliary values, channel k as 1000 + k up to the field count, a checksum of 77 and CRLF.
 */
#include "codecs/corvex/telemetry_definitions.h"

#include "codecs/meridane/instrument.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvex {
namespace {

// A text frame of head 1001 whose channel k holds 1000 + k.
std::string text_frame(int fields_after_header = CORVEX_FRAME_NFIELDS) {
    std::string frame = "MRDYLZ1001";
    const char* auxiliary[] = {"2021032", "13.5",  "1",     "7",  "128", "500", "3",
                               "0",       "2150",  "10500", "5",  "6",   "7",   "8",
                               "9000",    "18000", "-120",  "35", "4",   "-5",  "42"};
    int written = 0;
    for (const char* value : auxiliary) {
        frame += ",";
        frame += value;
        ++written;
    }
    // written already counts the 21 auxiliary values, and the checksum takes the last field. So
    // with 2070 fields the loop writes 2048 channels, k 0 to 2047.
    for (int k = 0; written < fields_after_header - 1; ++k, ++written)
        frame += "," + std::to_string(1000 + k);
    return frame + ",77\r\n";
}

TEST(CorvexTextDefinition, ListsTheFieldsOfAHeadFrameInOrder) {
    const auto p = corvex_telemetry_definition();
    EXPECT_TRUE(p.variable_frame_length);
    EXPECT_EQ(p.frame_nfields, 2070);
    // There is one key more than frame_nfields; the last entry, index 2070, is the terminator.
    ASSERT_EQ(p.key.size(), 2071u);
    const std::vector<std::string> first{
        "DATEFIELD",    "TIMEFIELD",    "SIDE",       "SAMPLE",  "INTTIME_LU", "DARK_AVE",
        "DARK_SDV",     "SHIFTUP",      "TEMP_SPEC",  "PRES",    "PT_COUNT",   "PT_DURAT",
        "PP_COUNT",     "PP_DURAT",     "SUNAZIMUTH", "HEADING", "TILT_Y",     "TILT_X",
        "OTHER_TILT_Y", "OTHER_TILT_X", "TAG",        "LU_0"};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), p.key.begin()));
    EXPECT_EQ(p.type[4], "INTTIME");
    EXPECT_EQ(p.type[18], "OTHER_TILT");
    EXPECT_EQ(p.key[2068], "LU_2047");
    EXPECT_EQ(p.key[2069], "CHECK_SUM");
    EXPECT_EQ(p.type[2070], "TERMINATOR");
    EXPECT_EQ(p.data_type[1], "AF");
    EXPECT_EQ(p.data_type[20], "AS");
    EXPECT_EQ(p.fit_type[8], "POLYU");
    EXPECT_EQ(p.fit_type[21], "OPTIC3");
    EXPECT_EQ(p.core_groupname, "LU");
    EXPECT_EQ(p.core_variables.size(), 2048u);
    // The 2048 channel fields start at index 21, right after the 21 auxiliary fields, which is
    // where LU_0 sits.
    EXPECT_EQ(p.core_variables.front(), 21u);
    EXPECT_EQ(p.frame_terminator_bytes, "\r\n");
}

TEST(CorvexTextDefinition, NamesChannelsByWavelengthFromARegistration) {
    std::vector<double> wavelengths(2048);
    for (std::size_t i = 0; i < wavelengths.size(); ++i)
        wavelengths[i] = 300.0 + 0.3456 * static_cast<double>(i);
    const auto p = corvex_telemetry_definition(wavelengths);
    // Channel i is field 21 + i and is named with two decimals. 300.0 + 0.3456 gives 300.35, and
    // channel 2047 gives 300 + 707.4432 = 1007.44.
    EXPECT_EQ(p.id[21], "300.00");
    EXPECT_EQ(p.key[22], "LU_300.35");
    EXPECT_EQ(p.id[2068], "1007.44");
}

TEST(CorvexTextDefinition, RefusesARegistrationOfAnotherLength) {
    try {
        corvex_telemetry_definition(std::vector<double>(2047, 400.0));
        FAIL() << "no error";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "Unexpected pixel registration length, expected 2048.");
    }
}

TEST(CorvexTextDefinition, DecodesAFrameOfTheInstrumentThroughTheCodec) {
    auto p = corvex_telemetry_definition();
    p.frame_header = "MRDYLZ1001";
    meridane::Instrument codec;
    codec.register_parser(p);
    // Junk before the frame and a partial header after it check that find_frame returns exactly
    // one frame.
    const std::string stream = "junk" + text_frame() + "MRDY";
    const auto found = codec.find_frame(stream);
    ASSERT_EQ(found.frame, text_frame());
    const auto values = meridane::Instrument::decode(found.frame, p);
    ASSERT_EQ(values.size(), 2070u);
    EXPECT_EQ(std::get<std::int64_t>(values[0]), 2021032);
    EXPECT_DOUBLE_EQ(std::get<double>(values[1]), 13.5);
    EXPECT_EQ(std::get<std::int64_t>(values[16]), -120);
    // TAG is typed AS, so it stays text even though it reads as a number.
    EXPECT_EQ(std::get<std::string>(values[20]), "42");
    EXPECT_EQ(std::get<std::int64_t>(values[21 + 2047]), 3047);
    EXPECT_EQ(std::get<std::int64_t>(values[2069]), 77);
}

TEST(CorvexBinaryDefinition, UnpacksTheFixedLayout) {
    const auto p = corvex_binary_telemetry_definition();
    EXPECT_FALSE(p.variable_frame_length);
    EXPECT_EQ(p.frame_length, CORVEX_BINARY_FRAME_LENGTH);
    EXPECT_EQ(p.frame_nfields, 2070);
    EXPECT_EQ(p.check_sum_index, -1);
    EXPECT_EQ(p.frame_fmt.to_string(), ">id6Hh2iIiI2H4hI2048HB");
    EXPECT_EQ(p.core_variables.size(), 2048u);

    std::string frame = "MRDXDZ1002";
    // Zero padding makes every unset field decode as zero. Fields follow the 10-byte header in
    // frame_fmt order: the date integer is at offset 10, the time double at 14 and the six 16-bit
    // words from 22, which puts INTTIME_LU (field 4) at 26.
    frame.resize(CORVEX_BINARY_FRAME_LENGTH, '\0');
    frame[14] = '\x40'; // TIMEFIELD 2.0 as a big-endian double
    frame[26] = '\x00';
    frame[27] = '\x40'; // INTTIME_LU 64
    frame[34] = '\xff';
    frame[35] = '\xfe'; // TEMP_SPEC -2
    // After 2i, I, i, I, 2H, 4h and I, the 2048 channel words begin at offset 72. So channel 2047
    // ends at 4167, and the last byte field is at 4168.
    frame[72 + 2 * 2047] = '\xff';
    frame[73 + 2 * 2047] = '\xff'; // last channel 65535
    frame[4168] = '\x09';
    const auto values = meridane::Instrument::decode(frame, p);
    ASSERT_EQ(values.size(), 2070u);
    EXPECT_DOUBLE_EQ(std::get<double>(values[1]), 2.0);
    EXPECT_EQ(std::get<std::int64_t>(values[4]), 64);
    EXPECT_EQ(std::get<std::int64_t>(values[8]), -2);
    EXPECT_EQ(std::get<std::int64_t>(values[2068]), 65535);
    EXPECT_EQ(std::get<std::int64_t>(values[2069]), 9);
}

TEST(QuilletDefinition, FindsTheEndOfAFrameAndGroupsItsFourChannels) {
    const auto p = quillet_telemetry_definition();
    EXPECT_EQ(p.frame_length, QUILLET_FRAME_LENGTH);
    EXPECT_EQ(p.check_sum_index, -3);
    EXPECT_EQ(p.core_groupname, "E?");
    EXPECT_EQ((p.core_variables), (std::vector<std::size_t>{2, 3, 4, 5}));
    EXPECT_EQ(p.key[2], "E?_0");
    EXPECT_EQ(p.key[10], "CRLF_TERMINATOR");

    meridane::Instrument codec;
    codec.register_parser(p);
    // The quillet frame is the header, ten digits decoded as a double time, a 16-bit 5, four
    // 4-byte channels each worth 256 + c, five more bytes, a checksum byte and CRLF: 46 bytes in
    // all.
    std::string frame = "MRDDI40042" + std::string("1612345678");
    frame += std::string("\x00\x05", 2);
    for (int c = 0; c < 4; ++c)
        frame += std::string("\x00\x00\x01", 3) + static_cast<char>(c);
    frame += std::string("\x0c\x80\x01\x00\x07", 5);
    // The checksum is computed over a string of full frame length. Its checksum position is third
    // from the end, matching check_sum_index -3, and holds an arbitrary byte.
    frame += static_cast<char>(meridane::Instrument::compute_check_sum(frame + "X\r\n", -3));
    frame += "\r\n";
    ASSERT_EQ(frame.size(), 46u);
    const std::string stream = frame + "MRDDI4";
    const auto found = codec.find_frame(stream);
    ASSERT_EQ(found.frame, frame);
    const auto values = meridane::Instrument::decode(found.frame, p);
    EXPECT_DOUBLE_EQ(std::get<double>(values[0]), 1612345678.0);
    EXPECT_EQ(std::get<std::int64_t>(values[1]), 5);
    // Field 5 is the last channel, c = 3, so 256 + 3 = 259.
    EXPECT_EQ(std::get<std::int64_t>(values[5]), 259);
}

} // namespace
} // namespace corvex
