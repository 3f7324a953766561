// SUNA frames of both generations and the wavelength registration of calibration files.
#include "codecs/suna/frame.h"
#include "codecs/suna/wavelength_registration.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace suna;
using selkora::List;
using selkora::Value;

namespace {

// A frame of the layout: every integer field its index, every real field its index + 0.5,
// then `extra` more fields.
std::string frame_text(const FrameLayout& layout, const std::string& header, int extra = 0) {
    // The header takes the place of field 0, so numbering starts at 1. Field i is written as "i",
    // or as "i.5" when the layout types it as real.
    std::string text = header;
    for (std::size_t i = 1; i < layout.fields.size(); ++i)
        text += "," + std::to_string(i) + (layout.fields[i].type == FieldType::real ? ".5" : "");
    for (int i = 0; i < extra; ++i)
        text += ",99";
    return text;
}

std::string without_last_field(std::string text) {
    // Everything from the last comma on is dropped, so exactly the final field disappears.
    return text.substr(0, text.rfind(','));
}

} // namespace

TEST(SunaLayouts, FieldCountsAndChannelPositions) {
    // The v2 layout has 286 fields, with 256 channels from index 11 to 266, then int_temp at 267.
    // The v1 layout has 241 fields, with channels from 14 and the checksum last.
    EXPECT_EQ(suna_v2_layout().fields.size(), 286u);
    EXPECT_EQ(suna_v2_layout().channels_start, 11u);
    EXPECT_EQ(suna_v2_layout().fields[11 + 255].name, "channel_255");
    EXPECT_EQ(suna_v2_layout().fields[267].name, "int_temp");
    EXPECT_EQ(suna_v1_layout().fields.size(), 241u);
    EXPECT_EQ(suna_v1_layout().channels_start, 14u);
    EXPECT_EQ(suna_v1_layout().fields.back().name, "checksum");
}

TEST(SunaFrames, BothLayoutsParseWithTheirTypes) {
    for (const FrameLayout* layout : {&suna_v2_layout(), &suna_v1_layout()}) {
        // Each value equals its field index, so the first channel holds channels_start and the
        // last field holds size − 1.
        const ParsedFrame frame = parse_frame(frame_text(*layout, "SATSLF0345"), *layout);
        ASSERT_TRUE(frame.missing.empty());
        ASSERT_EQ(frame.values.size(), layout->fields.size());
        EXPECT_EQ(frame.values[0], Value("SATSLF0345"));
        // Integer fields come back as int values, and real fields do not.
        EXPECT_EQ(frame.values[1].is_int(), layout->fields[1].type == FieldType::integer);
        EXPECT_EQ(frame.values[layout->channels_start],
                  Value(std::int64_t(layout->channels_start)));
        EXPECT_EQ(frame.values.back(), Value(std::int64_t(layout->fields.size() - 1)));
    }
}

TEST(SunaFrames, AnExtraFieldIsDroppedAMissingOneIsNamed) {
    const FrameLayout& v2 = suna_v2_layout();
    // One surplus field is ignored and the frame still yields exactly 286 values.
    EXPECT_EQ(parse_frame(frame_text(v2, "SATSLF0345", 1), v2).values.size(), 286u);
    const ParsedFrame short_frame =
        parse_frame(without_last_field(frame_text(v2, "SATSLF0345")), v2);
    // A short frame yields no values and names each missing field. The empty text counts as a
    // header alone, so all 285 other fields are missing.
    EXPECT_TRUE(short_frame.values.empty());
    EXPECT_EQ(short_frame.missing, std::vector<std::string>{"checksum"});
    EXPECT_EQ(parse_frame("", v2).missing.size(), 285u);
}

TEST(SunaFrames, EmptyFieldsAreNotANumber) {
    const FrameLayout& v2 = suna_v2_layout();
    std::string text = frame_text(v2, "SATSLF0345");
    // The first ",1," is field 1, right after the header. Replacing it with ",," leaves that field
    // empty, and the same holds for field 2 below.
    text.replace(text.find(",1,"), 3, ",,");   // suna_date, an integer field
    text.replace(text.find(",2.5,"), 5, ",,"); // suna_time, a real field
    const ParsedFrame frame = parse_frame(text, v2);
    ASSERT_EQ(frame.values.size(), 286u);
    EXPECT_TRUE(std::isnan(frame.values[1].as_double()));
    EXPECT_TRUE(std::isnan(frame.values[2].as_double()));
}

TEST(SunaFrames, AFieldThatDoesNotConvertFailsTheFrame) {
    const FrameLayout& v2 = suna_v2_layout();
    std::string text = frame_text(v2, "SATSLF0345");
    for (const char* bad : {",1x,", ",\xb5,"}) {
        std::string spoiled = text;
        // Field 12 is a channel, so it is an integer. "1x" has trailing text and "\xb5" is a
        // non-ASCII byte, and either one throws FrameError for the whole frame.
        spoiled.replace(spoiled.find(",12,"), 4, bad);
        EXPECT_THROW(parse_frame(spoiled, v2), FrameError) << bad;
    }
}

TEST(SunaFrames, KindFromTheHeaderTypeLetters) {
    // The kind comes from the two letters after the four-character prefix: LF gives light, DF
    // gives dark, and anything else, or text too short, gives unknown.
    EXPECT_EQ(frame_kind("SATSLF0345"), FrameKind::light);
    EXPECT_EQ(frame_kind("SATSDF0345"), FrameKind::dark);
    EXPECT_EQ(frame_kind("SATSXF0345"), FrameKind::unknown);
    EXPECT_EQ(frame_kind("LDS"), FrameKind::unknown); // the prefix does not count
    EXPECT_EQ(frame_kind(""), FrameKind::unknown);
}

TEST(SunaRegistration, PolynomialOfThePixelNumber) {
    const Registration r = register_wavelengths(
        "/* C0 999 is a comment\r\nC0 190.5\r\nC1 0.7 extra\r\nC2 -0.0001\r\nC5 12\r\nE 1\n", 256);
    ASSERT_EQ(r.status, Registration::Status::registered);
    ASSERT_EQ(r.wavelengths.size(), 256u);
    EXPECT_DOUBLE_EQ(r.wavelengths[0], 190.5 + 0.7 - 0.0001);
    EXPECT_DOUBLE_EQ(r.wavelengths[255], 190.5 + 0.7 * 256 - 0.0001 * 256 * 256);
}

TEST(SunaRegistration, FallbacksForFilesThatGiveNoWavelengths) {
    using Status = Registration::Status;
    // Coefficients that leave every wavelength equal, or overflow, give invalid. A coefficient
    // that cannot be read as a finite number gives unreadable.
    const std::pair<std::string, Status> cases[] = {
        {"", Status::invalid},                      // all zero
        {"C0 300\n", Status::invalid},              // constant
        {"C1 x\n", Status::unreadable},             // malformed coefficient
        {"C1\n", Status::unreadable},               // no value
        {"C1 nan\n", Status::unreadable},           // not a wavelength
        {"C4 1e300\nC3 -1e300\n", Status::invalid}, // beyond a double
    };
    for (const auto& [text, status] : cases)
        EXPECT_EQ(register_wavelengths(text, 226).status, status) << text;
    // channel_numbers(n) counts 0 to n − 1 as doubles.
    EXPECT_EQ(channel_numbers(3), (std::vector<double>{0, 1, 2}));
}
