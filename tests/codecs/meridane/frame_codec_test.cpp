// Finding, decoding, checking and calibrating frames.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace meridane {
namespace {

// Discards every warning, so the tests see only returned values and thrown errors.
const WarningHandler ignore_warnings = [](const std::string&) {};

// Sets immersed before read runs, so the returned definition carries the flag.
Parser parse(const std::string& text, bool immersed = false) {
    Parser parser;
    parser.immersed = immersed;
    std::istringstream in(text);
    parser.read(in, ignore_warnings);
    return parser;
}

// The header is the 6-byte name plus the 4-byte serial number, followed by one ASCII field of
// field_bytes bytes and any tail lines. Without tail the frame is 10 + field_bytes bytes long, so
// 36 gives the 46 expected in the frame length test.
std::string fixed_definition(const std::string& instrument, int field_bytes,
                             const std::string& tail = "") {
    return "INSTRUMENT " + instrument + " '' 6 AS 0 NONE\nSN 0001 '' 4 AS 0 NONE\n" +
           "DATA NONE '' " + std::to_string(field_bytes) + " AS 0 COUNT\n" + tail;
}

// A frame of the binary test head: INTTIME (ms), three LU counts, temperature, status,
// checksum, CRLF.
const std::string HPL = "INSTRUMENT MRDHPL '' 6 AS 0 NONE\n"
                        "SN 0001 '' 4 AS 0 NONE\n"
                        "INTTIME LU 'sec' 2 BU 1 POLYU\n0 0.001\n"
                        "LU 412 'uW' 2 BU 1 OPTIC3\n1000 0.002 1.3 0.128\n"
                        "LU 443 'uW' 2 BU 1 OPTIC3\n1010 0.0025 1.3 0.128\n"
                        "TEMP SPEC 'C' 4 BF 1 POLYU\n-5 0.5\n"
                        "STATUS NONE '' 2 AS 0 COUNT\n"
                        "CHECK SUM '' 1 BU 0 COUNT\n"
                        "CRLF TERMINATOR '' 2 BU 0 NONE\n";

// The frame is 25 bytes with big-endian fields: INTTIME 256 calibrates to 0.256 s, the counts are
// 1500 and 1600, and the float 21.5 gives -5 + 0.5 × 21.5 = 5.75. compute_check_sum leaves out the
// last three bytes by default, so appending a placeholder and CRLF makes it sum just the bytes
// built so far. bad_checksum adds 1 to that sum.
std::string hpl_frame(bool bad_checksum = false) {
    std::string frame = "MRDHPL0001";
    frame += std::string("\x01\x00", 2);         // 256 ms
    frame += std::string("\x05\xdc", 2);         // 1500
    frame += std::string("\x06\x40", 2);         // 1600
    frame += std::string("\x41\xac\x00\x00", 4); // 21.5f
    frame += "OK";
    frame += static_cast<char>(Instrument::compute_check_sum(frame + "c\r\n") + bad_checksum);
    return frame + "\r\n";
}

// Text frames carry comma-separated ASCII fields after the header and end at CR LF instead of at a
// fixed length. DELIMITER fields yield no raw value.
const std::string YLZ = "VLF_INSTRUMENT MRDYLZ0123 '' 10 AS 0 NONE\n"
                        "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                        "DATEFIELD NONE '' V AI 0 COUNT\n"
                        "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                        "LU 412 'uW' V AI 1 OPTIC2\n100 0.01 1.2\n"
                        "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                        "PRES NONE 'm' V AF 1 POLYU\n0 1.5\n"
                        "TERMINATOR NONE '\\x0d\\x0a' 2 AS 0 DELIMITER\n";

class FrameCodec : public ::testing::Test {
protected:
    FrameCodec() : codec(ignore_warnings) {
        codec.register_parser(parse(HPL));
        codec.register_parser(parse(YLZ));
    }
    Instrument codec;
};

// The frame is 30 bytes. Stray bytes before it go to unrecognised. An incomplete frame leaves the
// whole buffer, stray bytes included, in rest. A buffer with no header goes wholly to
// unrecognised.
TEST(FindFrame, TheFourSituationsOfAFixedLengthStream) {
    Instrument codec(ignore_warnings);
    codec.register_parser(parse(fixed_definition("MRDHPL", 20)));
    const std::string frame = "MRDHPL0001" + std::string(20, 'x');

    const std::string stray_then_frame = "\x07\x08" + frame;
    const FrameSearch found = codec.find_frame(stray_then_frame);
    EXPECT_EQ(found.frame, frame);
    EXPECT_EQ(found.frame_header, "MRDHPL0001");
    EXPECT_EQ(found.unrecognised, "\x07\x08");
    EXPECT_TRUE(found.rest.empty());

    const std::string partial = "ab" + frame.substr(0, 25);
    const FrameSearch waiting = codec.find_frame(partial);
    EXPECT_TRUE(waiting.frame.empty());
    EXPECT_FALSE(waiting.frame_header);
    EXPECT_EQ(waiting.rest, partial);
    EXPECT_TRUE(waiting.unrecognised.empty());

    // The trailing MRDHP is a header prefix, yet it still counts as unrecognised. Only a buffer
    // shorter than a header is held back.
    const std::string unknown = "no header here, MRDHP";
    const FrameSearch none = codec.find_frame(unknown);
    EXPECT_TRUE(none.frame.empty());
    EXPECT_FALSE(none.frame_header);
    EXPECT_TRUE(none.rest.empty());
    EXPECT_EQ(none.unrecognised, unknown);

    EXPECT_EQ(codec.find_frame("MRDHP").rest, "MRDHP") << "shorter than a header: wait";
}

// With the terminator swapped, the fixed 16-byte frame is rejected but its header is still
// reported. The frame and the stray z become unrecognised, and what follows stays in rest.
TEST(FindFrame, FixedFrameWithWrongTerminatorIsReportedWithItsHeader) {
    Instrument codec(ignore_warnings);
    codec.register_parser(
        parse(fixed_definition("MRDHED", 4, "TERMINATOR NONE '\\r\\n' 2 AS 0 DELIMITER\n")));
    const std::string bad = "zMRDHED0001abcd\n\r";
    const std::string buffer = bad + "tail";
    const FrameSearch found = codec.find_frame(buffer);
    EXPECT_TRUE(found.frame.empty());
    EXPECT_EQ(found.frame_header, "MRDHED0001");
    EXPECT_EQ(found.unrecognised, bad);
    EXPECT_EQ(found.rest, "tail");

    const FrameSearch good = codec.find_frame("MRDHED0001abcd\r\nMRD");
    EXPECT_EQ(good.frame, "MRDHED0001abcd\r\n");
    EXPECT_EQ(good.rest, "MRD");
}

// Only the earliest frame is returned per call, which leaves the HPL frame in rest. The text
// frame's length comes from its CR LF.
TEST_F(FrameCodec, EarliestHeaderWinsAndTextFramesEndAtTheirTerminator) {
    const std::string text = "MRDYLZ0123,2021091,500,12.5\r\n";
    const std::string buffer = "xx" + text + hpl_frame();
    const FrameSearch found = codec.find_frame(buffer);
    EXPECT_EQ(found.frame, text);
    EXPECT_EQ(found.frame_header, "MRDYLZ0123");
    EXPECT_EQ(found.unrecognised, "xx");
    EXPECT_EQ(found.rest, hpl_frame());

    const std::string unfinished = "xxMRDYLZ0123,2021091,5";
    const FrameSearch waiting = codec.find_frame(unfinished);
    EXPECT_TRUE(waiting.frame.empty());
    EXPECT_EQ(waiting.rest, unfinished) << "bytes before the header stay until the frame ends";
}

// Gives the length of the longest buffer tail that begins a registered header: MRDYLZ012 is 9 of
// MRDYLZ0123's 10 bytes, and the result is 0 when no tail matches.
TEST_F(FrameCodec, PartialHeaderLengthFindsTheBeginningOfAHeader) {
    EXPECT_EQ(codec.partial_header_length("garbageMRDH"), 4u);
    EXPECT_EQ(codec.partial_header_length("garbageMRDYLZ012"), 9u);
    EXPECT_EQ(codec.partial_header_length("garbage"), 0u);
    EXPECT_EQ(codec.partial_header_length("M"), 1u);
}

// With {true} the checksum is checked and every field except the terminator is returned. Both LU
// fields share one vector, and the other fields are keyed NAME_TYPE, or just NAME when the type is
// NONE. OPTIC3 takes this frame's own INTTIME as integration time: 0.002 × (1500 - 1000) × 0.128 /
// 0.256 = 0.5.
TEST_F(FrameCodec, BinaryFrameIsDecodedCheckedAndCalibrated) {
    const auto [values, valid] = codec.parse_frame(hpl_frame(), std::nullopt, {true});
    EXPECT_EQ(valid, Validity::Valid);
    ASSERT_EQ(values.size(), 5u);
    const auto& lu = std::get<std::vector<double>>(*values.find("LU"));
    ASSERT_EQ(lu.size(), 2u);
    EXPECT_DOUBLE_EQ(lu[0], 0.002 * 500 * (0.128 / 0.256));
    EXPECT_DOUBLE_EQ(lu[1], 0.0025 * 590 * (0.128 / 0.256));
    EXPECT_DOUBLE_EQ(std::get<double>(*values.find("INTTIME_LU")), 0.256);
    EXPECT_DOUBLE_EQ(std::get<double>(*values.find("TEMP_SPEC")), 5.75);
    EXPECT_EQ(std::get<std::string>(*values.find("STATUS")), "OK");
    EXPECT_TRUE(values.find("CHECK_SUM"));
    EXPECT_FALSE(values.find("CRLF_TERMINATOR"));
    EXPECT_EQ(values.begin()->first, "LU") << "the core group comes first";

    // Without that argument the validity is NotChecked and only the core LU group comes back.
    EXPECT_EQ(codec.parse_frame(hpl_frame(true), std::nullopt, {true}).second, Validity::Invalid);
    const auto [core_only, unchecked] = codec.parse_frame(hpl_frame(true));
    EXPECT_EQ(unchecked, Validity::NotChecked);
    EXPECT_EQ(core_only.size(), 1u);
}

// An immersed parser multiplies OPTIC3 by its third coefficient, giving 1.3 × 0.5.
TEST_F(FrameCodec, ImmersedDefinitionAppliesTheImmersionCoefficient) {
    Parser immersed = parse(HPL, true);
    const auto [values, valid] =
        Instrument::calibrate(Instrument::decode(hpl_frame(), immersed), immersed, hpl_frame());
    EXPECT_DOUBLE_EQ(std::get<std::vector<double>>(*values.find("LU"))[0], 1.3 * 0.5);
}

// Raw values leave out the delimiters, and AI becomes int64 while AF becomes double. OPTIC2 gives
// 0.01 × (500 - 100) = 4, with 1.2 unused because the parser is not immersed. POLYU gives 1.5 ×
// 12.5 = 18.75.
TEST_F(FrameCodec, TextFrameIsDecodedBySeparators) {
    const std::string frame = "MRDYLZ0123,2021091,500,12.5\r\n";
    const std::vector<RawValue> raw = Instrument::decode(frame, *codec.cal().find("MRDYLZ0123"));
    EXPECT_EQ(raw, (std::vector<RawValue>{std::int64_t{2021091}, std::int64_t{500}, 12.5}));
    const auto [values, valid] = codec.parse_frame(frame, "MRDYLZ0123", {true});
    EXPECT_EQ(valid, Validity::Valid);
    EXPECT_DOUBLE_EQ(std::get<std::vector<double>>(*values.find("LU"))[0], 4.0);
    EXPECT_EQ(std::get<std::int64_t>(*values.find("DATEFIELD")), 2021091);
    EXPECT_DOUBLE_EQ(std::get<double>(*values.find("PRES")), 18.75);
}

// A missing field fails in decoding, and 5x0 fails integer conversion. An unregistered header
// fails lookup, even when it is named explicitly for a valid HPL frame.
TEST_F(FrameCodec, DecodingFailuresRaiseTheirErrors) {
    EXPECT_THROW(codec.parse_frame("MRDYLZ0123,2021091,500\r\n", std::nullopt, {true}),
                 ParserDecodeError);
    EXPECT_THROW(codec.parse_frame("MRDYLZ0123,2021091,5x0,12.5\r\n", std::nullopt, {true}),
                 selkora::ValueError);
    EXPECT_THROW(codec.parse_frame("MRDXXX0001 whatever"), FrameHeaderNotFoundError);
    EXPECT_THROW(codec.parse_frame(hpl_frame(), std::string("MRDXXX0001")),
                 FrameHeaderNotFoundError);
}

// The expected length is 46 = 10 header bytes + 36, and 50 bytes are given.
TEST(Decode, WrongFrameLengthNamesHeaderExpectedAndActual) {
    const Parser p = parse(fixed_definition("MRDHED", 36));
    try {
        Instrument::decode("MRDHED0001" + std::string(40, 'x'), p);
        ADD_FAILURE();
    } catch (const FrameLengthError& e) {
        EXPECT_STREQ(e.what(), "Unexpected frame length: MRDHED0001 expected 46 actual 50");
    }
}

// Surrounding spaces are tolerated, AI16 is hexadecimal (4F = 79), and AS replaces the non-UTF-8
// byte with U+FFFD. A value that is already decoded passes through for BU unless the third
// argument demands an ASCII type.
TEST(Decode, AsciiDataFollowsTheDataType) {
    EXPECT_EQ(Instrument::_decode_ascii_data(std::string(" 42 "), "AI"),
              RawValue{std::int64_t{42}});
    EXPECT_EQ(Instrument::_decode_ascii_data(std::string("1e3"), "AF"), RawValue{1000.0});
    EXPECT_EQ(Instrument::_decode_ascii_data(std::string("4F"), "AI16"),
              RawValue{std::int64_t{79}});
    EXPECT_EQ(Instrument::_decode_ascii_data(std::string("ab\xff"), "AS"),
              RawValue{std::string("ab\xEF\xBF\xBD")});
    EXPECT_EQ(Instrument::_decode_ascii_data(std::int64_t{7}, "BU"), RawValue{std::int64_t{7}});
    try {
        Instrument::_decode_ascii_data(std::int64_t{7}, "BU", true);
        ADD_FAILURE();
    } catch (const ParserDecodeError& e) {
        EXPECT_STREQ(e.what(), "Non ASCII data type BU");
    }
    EXPECT_THROW(Instrument::_decode_ascii_data(std::string("1.5"), "AI"), selkora::ValueError);
}

// The result brings the byte sum up to a multiple of 256: 0x1f3 = 499 needs 13 to reach 512. The
// optional offset sets where summing stops. The default leaves out three bytes, -1 sums 1+2+3 = 6
// and so gives 250, and -3 on two bytes sums nothing.
TEST(CheckSum, MakesTheFrameSumAMultipleOf256) {
    const std::string frame = std::string("\xff\xf4", 2) + "c\r\n"; // 0xff + 0xf4 = 0x1f3
    EXPECT_EQ(Instrument::compute_check_sum(frame), 13);
    EXPECT_EQ(Instrument::compute_check_sum(std::string("\x01\x02\x03\x04", 4), -1), 250);
    EXPECT_EQ(Instrument::compute_check_sum("ab", -3), 0);
}

double number(const FieldValue& value) {
    return std::get<double>(value);
}

// OPTIC3 is a1 × (x - a0) × a3 / aint, multiplied by a2 when immersed: 0.5 × 200 × 0.5 / 0.25 =
// 200, and × 1.2 = 240. OPTIC2 lacks the a3 / aint factor. POLYU is 1 + 2·2 + 3·2² = 17, and
// GPSPOS reads 130.5 as 1 + 30.5/60 degrees. COUNT keeps its input, and NONE yields an empty
// value.
TEST(FitData, NumericFitTypes) {
    const std::vector<double> optic3{100, 0.5, 1.2, 0.5};
    EXPECT_DOUBLE_EQ(number(Instrument::_fit_data(300.0, "OPTIC3", optic3, 0.25, true)), 240);
    EXPECT_DOUBLE_EQ(number(Instrument::_fit_data(300.0, "OPTIC3", optic3, 0.25, false)), 200);
    EXPECT_DOUBLE_EQ(number(Instrument::_fit_data(std::int64_t{300}, "OPTIC2", {100, 0.5, 1.2},
                                                  std::nullopt, true)),
                     120);
    EXPECT_DOUBLE_EQ(number(Instrument::_fit_data(3.0, "POW10", {1, 2, 1.5})), 10);
    EXPECT_DOUBLE_EQ(number(Instrument::_fit_data(2.0, "POLYU", {1, 2, 3})), 17);
    EXPECT_DOUBLE_EQ(number(Instrument::_fit_data(5.0, "POLYF", {2, 1, 3})), 16);
    EXPECT_NEAR(number(Instrument::_fit_data(130.5, "GPSPOS", {})), 1.508333333, 1e-9);
    EXPECT_NEAR(number(Instrument::_fit_data(930.0, "GPSTIME", {})), 0.158333333, 1e-9);
    EXPECT_EQ(Instrument::_fit_data(std::int64_t{12}, "COUNT", {}), FieldValue{std::int64_t{12}});
    EXPECT_EQ(Instrument::_fit_data(12.0, "NONE", {}), FieldValue{});
}

TEST(FitData, TextDateAndTimeFitTypes) {
    const CalendarDate april_first{2021, 4, 1};
    const CalendarDate last_of_1999{1999, 12, 31};
    EXPECT_EQ(Instrument::_fit_data(std::string("S"), "GPSHEMI", {}), FieldValue{-1.0});
    EXPECT_EQ(Instrument::_fit_data(std::string("E"), "GPSHEMI", {}), FieldValue{1.0});
    EXPECT_EQ(Instrument::_fit_data(std::string("?"), "GPSHEMI", {}), FieldValue{0.0});
    EXPECT_EQ(Instrument::_fit_data(std::string("M"), "GPSMODE", {}), FieldValue{4.0});
    EXPECT_EQ(Instrument::_fit_data(std::string("X"), "GPSMODE", {}), FieldValue{0.0});
    EXPECT_EQ(Instrument::_fit_data(std::string("A"), "GPSSTATUS", {}), FieldValue{true});
    EXPECT_EQ(Instrument::_fit_data(std::string("V"), "GPSSTATUS", {}), FieldValue{false});
    EXPECT_EQ(Instrument::_fit_data(4530.5, "DDMM", {}), FieldValue{std::string("45 30' 30''")});
    EXPECT_EQ(Instrument::_fit_data(10203.5, "HHMMSS", {}), FieldValue{Duration(3723.5)});
    EXPECT_EQ(Instrument::_fit_data(std::int64_t{10421}, "DDMMYY", {}), FieldValue{april_first});
    EXPECT_EQ(Instrument::_fit_data(std::int64_t{311299}, "DDMMYY", {}), FieldValue{last_of_1999});
    EXPECT_THROW(Instrument::_fit_data(std::int64_t{300221}, "DDMMYY", {}), selkora::ValueError);
    EXPECT_EQ(Instrument::_fit_data(1617238923.0, "TIME2", {}),
              FieldValue{std::string("21-04-01 01.02.03")});
    EXPECT_EQ(to_text(FieldValue{Duration(3723.5)}), "1:02:03.500000");
    EXPECT_EQ(to_text(FieldValue{april_first}), "2021-04-01");
}

// OPTIC3 needs a fourth coefficient and an integration time. Text given to a numeric fit, or a
// number given to a text fit, is a type error.
TEST(FitData, UnsupportedFitsAndMissingInputsAreErrors) {
    for (const char* fit : {"OPTIC1", "THERM1", "DELIMITER", "SPLINE"}) {
        try {
            Instrument::_fit_data(1.0, fit, {1, 2, 3});
            ADD_FAILURE() << fit;
        } catch (const ParserFitError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Fit type ") + fit + " not supported.");
        }
    }
    EXPECT_THROW(Instrument::_fit_data(1.0, "OPTIC3", {1, 2, 3, 4}), ParserError) << "no aint";
    EXPECT_THROW(Instrument::_fit_data(1.0, "OPTIC3", {1, 2, 3}, 1.0), ParserError);
    EXPECT_THROW(Instrument::_fit_data(std::string("x"), "POLYU", {1}), ParserTypeError);
    EXPECT_THROW(Instrument::_fit_data(1.0, "GPSHEMI", {}), ParserTypeError);
    EXPECT_THROW(Instrument::_fit_data(std::nan(""), "TIME2", {}), selkora::ValueError);
}

// Row k holds coefficient k for every element, so element i is calibrated with column i and must
// equal the scalar fit. TIME2 on an array is a fit error, and two rows are too few for OPTIC2.
TEST(FitData, WholeArraysMatchTheFormulaElementByElement) {
    const std::vector<double> counts{300, 400, 500};
    const CoefficientMatrix rows{
        {100, 110, 120}, {0.5, 0.25, 0.125}, {1.2, 1.3, 1.4}, {0.5, 0.5, 0.5}};
    const std::vector<double> result = Instrument::_fit_data(counts, "OPTIC3", rows, 0.25, true);
    ASSERT_EQ(result.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<double> c{rows[0][i], rows[1][i], rows[2][i], rows[3][i]};
        EXPECT_DOUBLE_EQ(result[i],
                         number(Instrument::_fit_data(counts[i], "OPTIC3", c, 0.25, true)));
    }
    EXPECT_THROW(Instrument::_fit_data(counts, "TIME2", rows), ParserFitError);
    EXPECT_THROW(Instrument::_fit_data(counts, "OPTIC2", CoefficientMatrix{{1, 2}, {1, 2}}),
                 ParserError);
}

} // namespace
} // namespace meridane
