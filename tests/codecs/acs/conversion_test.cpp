/*
 * Converts binary meter captures and the driver's own log into CSV files, then checks the good and
 * bad counts, the header, the row values and the row times. A capture is a raw stream of packets.
 * A driver log holds records of the 64 frame bytes followed by an 8-byte big-endian double time,
 * with the pad and registration bytes described below. The inputs are built from fixture packets,
 * with corrupted, foreign-serial and out-of-range packets mixed in.
 */
#include "codecs/acs/convert_bin_to_csv.h"
#include "codecs/acs/driver_log.h"

#include "../../instruments/temp_dir.h"
#include "acs_fixture.h"

#include <gtest/gtest.h>

#include <bit>

using namespace acs;
using namespace std::string_literals;

namespace {

// Splits the file at each "\r\n"; the rows are expected to end in CRLF.
std::vector<std::string> csv_lines(const std::filesystem::path& file) {
    const std::string text = read_all(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Writes the double's IEEE-754 bits most significant byte first, i.e. big-endian.
std::string timestamp_bytes(double t) {
    const auto bits = std::bit_cast<std::uint64_t>(t);
    std::string bytes;
    for (int i = 7; i >= 0; --i)
        bytes += static_cast<char>(bits >> (8 * i) & 0xFF);
    return bytes;
}

// Flipping one bit inside the 64-byte frame leaves the registration intact but makes the checksum
// disagree.
std::string corrupted_packet(std::uint32_t time_stamp) {
    std::string packet = fixture_packet(45000, time_stamp);
    packet[44] ^= 0x04;
    return packet;
}

} // namespace

TEST(ACSConversion, ConvertsACaptureToCalibratedCSV) {
    TempDir dir;
    const auto bin = dir.path() / "capture.bin";
    RawFrameContainer other = fixture_raw(45000, 4);
    other.serial_number = "0x53000999";
    RawFrameContainer hot = fixture_raw(0, 5); // no thermistor reading
    // Order: noise, good #1, corrupted #2, good #3 at 50000, foreign serial #4, hot #5, good #6.
    // That gives three good and three bad, and CSV rows for stamps 1, 3 and 6.
    std::ofstream(bin, std::ios::binary)
        << "noise" << fixture_packet(45000, 1) << corrupted_packet(2) << fixture_packet(50000, 3)
        << encode_packet(other) << encode_packet(hot) << fixture_packet(45000, 6);
    const ConvertBinToCSV converter(acs_fixture("acs4.dev"), bin, std::nullopt, true);
    EXPECT_EQ(converter.counter_good, 3u);
    EXPECT_EQ(converter.counter_bad, 3u);
    const auto lines = csv_lines(dir.path() / "capture.bin.dat");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "timestamp,c400.1,c532.3,c540.0,c700.5,a400.3,a531.9,a676.1,a700.2,"
                        "internal_temperature,external_temperature");
    const ACS acs(acs_fixture("acs4.dev"));
    // The expected row is computed by the same calibration with external temperature on, whose
    // 32.29 ends the row.
    const auto cal = acs.calibrate_frame(fixture_raw(50000, 3), true);
    char expected[256];
    // Spectrum values are printed to six decimals and temperatures to two.
    std::snprintf(expected, sizeof expected,
                  "3,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,11.66,32.29", cal.c[0], cal.c[1],
                  cal.c[2], cal.c[3], cal.a[0], cal.a[1], cal.a[2], cal.a[3]);
    EXPECT_EQ(lines[2], expected);
    EXPECT_EQ(lines[1].substr(0, 2), "1,");
    EXPECT_EQ(lines[3].substr(0, 2), "6,");
    // nothing half-written is left beside it
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".capture.bin.dat.partial"));
}

TEST(ACSConversion, ConvertsTheLoggersOwnBinaryLogWithItsTimes) {
    TempDir dir;
    const auto log = dir.path() / "ACS305_20261215_031500.bin";
    const double t0 = 1765768500.25;
    // A log record is the frame without its checksum and pad, followed by the 8-byte time.
    const auto record = [](const std::string& packet, double t) {
        return packet.substr(0, 64) + timestamp_bytes(t);
    };
    // as the driver writes it: the pad byte ahead of each packet, a corrupted packet's
    // registration twice, then its remaining bytes as unknown bytes
    const std::string bad = corrupted_packet(2);
    // The corrupted packet must count as neither good nor bad: only records 1, 3 and 4 are
    // converted and counter_bad stays 0.
    std::ofstream(log, std::ios::binary)
        << record(fixture_packet(45000, 1), t0) << "\x00"s << bad.substr(0, 4) << bad.substr(0, 4)
        << bad.substr(4) << record(fixture_packet(45000, 3), t0 + 0.5) << "\x00"s
        << record(fixture_packet(50000, 4), t0 + 1);
    const ACS acs(acs_fixture("acs4.dev"));
    EXPECT_EQ(detect_file_format(acs, log), BinFormat::driver_log);
    const ConvertLogToCSV converter(acs_fixture("acs4.dev"), log);
    EXPECT_EQ(converter.counter_good, 3u);
    EXPECT_EQ(converter.counter_bad, 0u);
    const auto lines = csv_lines(log.string() + ".dat");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 30), "time,timestamp,c400.1,c532.3,c");
    // Times carry milliseconds and follow t0, t0 + 0.5 and t0 + 1, showing each record keeps its
    // own time.
    EXPECT_EQ(lines[1].substr(0, 26), "2025/12/15 03:15:00.250,1,");
    EXPECT_EQ(lines[2].substr(0, 26), "2025/12/15 03:15:00.750,3,");
    EXPECT_EQ(lines[3].substr(0, 26), "2025/12/15 03:15:01.250,4,");
}

TEST(ACSConversion, ATimestampEndingInTheRegistrationsFirstByteKeepsItsPacket) {
    TempDir dir;
    const auto log = dir.path() / "ACS305_20261215_031500.bin";
    // the stamp's last byte 0xFF, then the pad byte and the next registration, read as
    // "FF 00 FF 00": a registration that begins inside the stamp without belonging to it
    const double t0 = std::bit_cast<double>(
        (std::bit_cast<std::uint64_t>(1765768500.25) & ~std::uint64_t{0xFF}) | 0xFF);
    const auto record = [](const std::string& packet, double t) {
        return packet.substr(0, 64) + timestamp_bytes(t);
    };
    std::ofstream(log, std::ios::binary) << record(fixture_packet(45000, 1), t0) << "\x00"s
                                         << record(fixture_packet(45000, 2), t0 + 0.5);
    const ConvertLogToCSV converter(acs_fixture("acs4.dev"), log);
    // Both records survive, so the file holds the header plus two rows.
    EXPECT_EQ(converter.counter_good, 2u);
    EXPECT_EQ(csv_lines(log.string() + ".dat").size(), 3u);
}

TEST(ACSConversion, TellsCapturesFromLogs) {
    const ACS acs(acs_fixture("acs4.dev"));
    const std::string capture = fixture_packet(45000, 1) + fixture_packet(45000, 2);
    // Back-to-back packets count as a capture, and so does text with no packets at all.
    EXPECT_EQ(detect_bin_format(acs, capture), BinFormat::capture);
    EXPECT_EQ(detect_bin_format(acs, std::string("no packets here")), BinFormat::capture);
}
