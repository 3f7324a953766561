// The LISST-100X codec against values computed with numpy (tests/fixtures/lisst).
#include "common/errors.h"
#include "lisst_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace lisst;

namespace {

// The bound is absolute 1e-12 below magnitude 1 and relative above it: an expected 0.003 allows
// 1e-12 and an expected 5000 allows 5e-9. The size assertion returns before any indexing.
void expect_near_all(std::span<const double> actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12 * std::max(1.0, std::abs(expected[i])))
            << "at " << i;
}

// Catches any std::exception, so reader errors and UnexpectedPacket both report their message.
std::string message_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

// Ring edges of both types must match their golden rows. The fixture parser is type b, so its
// angles must equal angles_b. The fixed 1e-5 checks pin the first and last edge and angle
// independently of golden.txt.
TEST(LISSTAngles, EdgesAndAnglesOfBothTypes) {
    expect_near_all(ring_edges("b"), golden("edges_b")[0]);
    expect_near_all(ring_edges("c"), golden("edges_c")[0]);
    const LISSTParser parser = fixture_parser();
    expect_near_all(parser.angles, golden("angles_b")[0]);
    EXPECT_NEAR(parser.angles_edges.front(), 0.07514, 1e-5);
    EXPECT_NEAR(parser.angles_edges.back(), 15.02855, 1e-5);
    EXPECT_NEAR(parser.angles.front(), 0.08163, 1e-5);
    EXPECT_NEAR(parser.angles.back(), 13.83450, 1e-5);
}

// The four fixture files fill the fields below: seven housekeeping labels with their units and
// offsets, plus 32 dcal and 32 zsc values.
TEST(LISSTFiles, TheFixtureFilesLoad) {
    const LISSTParser parser = fixture_parser();
    EXPECT_EQ(parser.serial_number, 1234);
    EXPECT_EQ(parser.type, "b");
    EXPECT_EQ(parser.X, 10); // " X " trimmed, CR LF line end included
    EXPECT_EQ(parser.aux_labels,
              (std::vector<std::string>{"Laser Power", "Battery", "External Instr",
                                        "Laser Reference", "Depth", "Temperature", "Day"}));
    EXPECT_EQ(parser.aux_units.back(), "decimal day");
    EXPECT_EQ(parser.aux_units[0], "mW");
    EXPECT_DOUBLE_EQ(parser.aux_offs[4], -0.5);
    EXPECT_EQ(parser.dcal.size(), 32u);
    EXPECT_EQ(parser.zsc.size(), 32u);
}

// Each reader gets its text directly and must throw exactly the listed message. The ini reader
// also gets the serial number and the two file names that its messages quote.
TEST(LISSTFiles, EachReaderRefusesWhatItCannotUse) {
    struct Case {
        std::function<void()> read;
        std::string message;
    };
    // The ini cases show that the section must name Instrument followed by the serial, that
    // HK0Units is required beside HK0Label, and that a key before any section is refused.
    const Case cases[] = {
        {[] { read_device_file("1234,d,3,20\r\n"); }, "Unknown LISST Type d"},
        {[] { read_device_file("1234,b\r\n"); }, "Invalid device file (InstrumentData.txt)"},
        {[] { read_device_file(""); }, "Invalid device file (InstrumentData.txt)"},
        {[] { read_ini_file("[Instrument1]\nHK0Label=x\n", 1234, "L.ini", "I.txt"); },
         "Initialization file (L.ini) does not contain the instrument specified in I.txt"},
        {[] { read_ini_file("[Instrument1234]\nHK0Label=x\n", 1234, "L.ini", "I.txt"); },
         "Initialization file (L.ini) is missing HK0Units"},
        {[] { read_ini_file("key=value\n", 1234, "L.ini", "I.txt"); },
         "Invalid INI file at line 1"},
        {[] { read_dcal_file("1  2  3\n"); }, "Invalid dcal file"},
        {[] { read_dcal_file(std::string(31 * 3, ' ') + "x"); }, "Invalid dcal file"},
        {[] { read_zsc_file("1\n2\n"); }, "Invalid zsc file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(message_of(c.read), c.message);
    // A device line of four comma fields is enough and a fifth is allowed, while "1234,b" and an
    // empty text are refused.
    EXPECT_EQ(read_device_file("77,c,0,1,Y").X, 1);
    EXPECT_EQ(read_device_file("77,c,0,1").type, "c");
}

// Text before the opening brace is skipped, and each unpacked value is compared as an integer with
// its golden double.
TEST(LISSTBlocks, UnpacksFortyIntegersBetweenTheBraces) {
    const LISSTParser parser = fixture_parser();
    const auto block = golden("block")[0];
    const Block values = parser.unpack_packet("GX\r\n" + block_text(block));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], static_cast<std::int64_t>(block[i]));
}

TEST(LISSTBlocks, RefusesBlocksThatAreNotFortyIntegers) {
    const LISSTParser parser = fixture_parser();
    std::vector<double> block = golden("block")[0];
    const std::string full = block_text(block);
    // Thirty-nine and forty-one values, so the count check is hit from both sides.
    std::vector<double> short_block(block.begin(), block.end() - 1), long_block = block;
    long_block.push_back(7);
    const std::string not_an_array = "Unable to parse packet into an array of integers";
    // The replace case puts an x in front of the second value. Searching for CR LF from index 3
    // skips the one after the brace and finds the end of the first value.
    const std::pair<std::string, std::string> cases[] = {
        {block_text(short_block), "Incorrect number of variables in packet"},
        {block_text(long_block), "Incorrect number of variables in packet"},
        {"no braces at all\r\n", not_an_array},
        {"{\r\n1\r\n2\r\n", not_an_array},
        {"}\r\n1\r\n{\r\n", not_an_array},
        {"}{", not_an_array},
        {"{}", not_an_array},
        {"{\r\n}\r\n", not_an_array},
        {std::string(full).replace(full.find("\r\n", 3), 2, "\r\nx"), not_an_array},
        {"{\r\n\xff\r\n}\r\n", not_an_array},
    };
    // Each packet is checked twice: once for the exception type and once for its exact message.
    for (const auto& [packet, message] : cases) {
        EXPECT_THROW(parser.unpack_packet(packet), UnexpectedPacket);
        EXPECT_EQ(message_of([&] { parser.unpack_packet(packet); }), message);
    }
}

TEST(LISSTHousekeeping, ScalesOffsetsSignedTemperatureAndDecimalDay) {
    const LISSTParser parser = fixture_parser();
    // Eight raw words make seven housekeeping values, because the last two words together give the
    // day.
    const double words[] = {1000, 1200, 10, 2000, 100, 65535, 1513, 3045};
    const Housekeeping hk = parser.calibrate_auxiliaries(words);
    EXPECT_DOUBLE_EQ(hk[0], 1.0);
    EXPECT_DOUBLE_EQ(hk[4], 0.5);
    EXPECT_DOUBLE_EQ(hk[5], -0.01); // 65535 is -1
    // 1513 reads as day 15, hour 13, and 3045 as minute 30, second 45, giving 15 + 13/24 + 30/1440
    // + 45/86400.
    EXPECT_DOUBLE_EQ(hk[6], 15 + 13.0 / 24 + 30.0 / 1440 + 45.0 / 86400);
    const double seven[] = {1, 2, 3, 4, 5, 6, 7};
    // Seven words are one short, so they throw UnexpectedAuxiliaries.
    EXPECT_THROW(parser.calibrate_auxiliaries(seven), UnexpectedAuxiliaries);
}

// golden.txt holds two blocks, and each must calibrate to its own beta and housekeeping rows.
TEST(LISSTBeta, MatchesTheGoldenValues) {
    const LISSTParser parser = fixture_parser();
    const auto blocks = golden("block"), betas = golden("beta"), hks = golden("housekeeping");
    ASSERT_EQ(blocks.size(), 2u);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Calibrated cal = parser.calibrate(parser.unpack_packet(block_text(blocks[b])));
        expect_near_all(cal.beta, betas[b]);
        expect_near_all(cal.housekeeping, hks[b]);
    }
}

TEST(LISSTBeta, AZeroTransmissionGivesNonFiniteBetaNotAnError) {
    const LISSTParser parser = fixture_parser();
    Block block{};
    block.fill(100);
    // Only the laser power word after the ring words is zeroed, which gives an infinite beta. With
    // every word zero, beta is NaN. Neither case throws.
    block[N_RINGS + LASER_POWER] = 0;
    EXPECT_TRUE(std::isinf(parser.calibrate(block).beta[0]));
    block.fill(0);
    EXPECT_TRUE(std::isnan(parser.calibrate(block).beta[0]));
}

TEST(LISSTCounts, PrintedAsOneBracketedFieldOfCommonWidth) {
    // The width is that of the widest value, three characters for 123, so 5, -7 and 40 are
    // right-aligned in three columns. An empty list prints as [].
    const std::int64_t counts[] = {5, 123, -7, 40};
    EXPECT_EQ(format_counts(counts), "[  5 123  -7  40]");
    EXPECT_EQ(format_counts({}), "[]");
}
