/*
 * Exercises packet handling: unpacking a 64-byte frame into fields, signed serial text, identity
 * checks against the device file, and checksum validation. It also covers finding packets inside
 * arbitrary bytes and the streaming BinReader, which hands frames, bad frames and unknown bytes to
 * its handlers in stream order. A packet is a frame that begins with the 4-byte registration REG,
 * followed by a 2-byte checksum and a pad byte.
 */
#include "codecs/acs/acs.h"
#include "codecs/acs/bin_reader.h"
#include "codecs/acs/errors.h"

#include "acs_fixture.h"

#include <gtest/gtest.h>

using namespace acs;
using namespace std::string_literals;

namespace {

// The registration bytes that open every frame; the explicit length keeps the embedded zero bytes.
const std::string REG("\xff\x00\xff\x00", 4);

class ACSPacket : public ::testing::Test {
protected:
    ACS acs{acs_fixture("acs4.dev")};
    std::string packet = fixture_packet(); // packet, checksum, pad
    // Bytes 64 and 65 of packet are the checksum and byte 66 is the pad.
    std::string frame = packet.substr(0, 64);
};

// Collects what a reader hands to its handlers, in order.
class RecordingReader final : public BinReader {
public:
    // The instrument is copied into the base class's protected member, which the reader uses to
    // find frames.
    explicit RecordingReader(const ACS& acs) { instrument_ = acs; }
    std::vector<std::string> events;

private:
    void handle_frame(std::string_view f) override { events.push_back("good:" + std::string(f)); }
    void handle_bad_frame(std::string_view f) override {
        events.push_back("bad:" + std::string(f));
    }
    // Unknown bytes may come in pieces; consecutive pieces are one run.
    void handle_unknown_bytes(std::string_view b) override {
        if (events.empty() || !events.back().starts_with("unknown:"))
            events.push_back("unknown:");
        events.back() += b;
    }
};

} // namespace

TEST_F(ACSPacket, UnpacksEveryField) {
    const RawFrameContainer raw = acs.unpack_frame(frame);
    const RawFrameContainer sent = fixture_raw();
    EXPECT_EQ(raw.frame_len, 64);
    EXPECT_EQ(raw.frame_type, 5);
    EXPECT_EQ(raw.serial_number, "0x53000131");
    EXPECT_EQ(raw.a_ref_dark, 11);
    EXPECT_EQ(raw.p, 12);
    EXPECT_EQ(raw.a_sig_dark, 13);
    EXPECT_EQ(raw.t_ext, 25000);
    EXPECT_EQ(raw.t_int, 45000);
    EXPECT_EQ(raw.c_ref_dark, 14);
    EXPECT_EQ(raw.c_sig_dark, 15);
    EXPECT_EQ(raw.time_stamp, 1234u);
    EXPECT_EQ(raw.output_wavelength, 4);
    EXPECT_EQ(raw.c_ref, sent.c_ref);
    EXPECT_EQ(raw.a_ref, sent.a_ref);
    EXPECT_EQ(raw.c_sig, sent.c_sig);
    EXPECT_EQ(raw.a_sig, sent.a_sig);
    // big-endian on the wire: c_ref[0] = 20000 = 0x4E20 right after the header
    EXPECT_EQ(frame.substr(32, 2), std::string("\x4e\x20", 2));
    // One byte short of the 64-byte frame is rejected outright.
    EXPECT_THROW(acs.unpack_frame(frame.substr(0, 63)), FrameLengthError);
}

TEST_F(ACSPacket, SerialTextsOfTheSignedField) {
    struct Case {
        std::string sent, read;
    };
    const Case cases[] = {
        {"0x53000131", "0x53000131"}, {"0x131", "0x131"}, {"0x0", "0x0"}, {"-0x10", "-0x10"}};
    for (const auto& c : cases) {
        RawFrameContainer raw = fixture_raw();
        raw.serial_number = c.sent;
        EXPECT_EQ(acs.unpack_frame(encode_packet(raw)).serial_number, c.read);
    }
}

TEST_F(ACSPacket, ChecksIdentity) {
    EXPECT_TRUE(acs.check_data(acs.unpack_frame(frame)));
    RawFrameContainer other = fixture_raw();
    other.serial_number = "0x53000132";
    EXPECT_THROW(acs.check_data(other), SerialNumberError);
    // The serial is still wrong here, yet the test expects the frame type error.
    other.frame_type = 2;
    try {
        acs.check_data(other);
        ADD_FAILURE();
    } catch (const FrameTypeError& e) {
        EXPECT_STREQ(e.what(), "Frame type incorrect (not AC-S).");
    }
}

TEST_F(ACSPacket, ChecksumIsTheByteSumModulo65536) {
    const ACS wide(acs_fixture("acs86.dev"));
    RawFrameContainer raw = fixture_raw();
    raw.serial_number = "0x5300012a";
    raw.output_wavelength = 86;
    for (auto* counts : {&raw.c_ref, &raw.a_ref, &raw.c_sig, &raw.a_sig})
        counts->assign(86, 0xFEFE);
    const std::string sent = encode_packet(raw);
    ASSERT_EQ(sent.size(), 723u); // 720, checksum, pad
    const std::string_view whole(sent.data(), 720);
    unsigned sum = 0;
    for (const char byte : whole)
        sum += static_cast<std::uint8_t>(byte);
    ASSERT_GT(sum, 65535u);
    EXPECT_TRUE(ACS::valid_frame(whole, sent.substr(720, 2)));
    EXPECT_EQ(wide.find_frame(sent).valid, true);
    // The checksum is sent high byte first, as this rebuilt two-byte value shows.
    const unsigned off_by_one = (sum + 1) & 0xFFFF;
    EXPECT_FALSE(ACS::valid_frame(
        whole, std::string{static_cast<char>(off_by_one >> 8), static_cast<char>(off_by_one)}));
    // A one-byte checksum is refused.
    EXPECT_FALSE(ACS::valid_frame(frame, packet.substr(64, 1)));
}

TEST_F(ACSPacket, FindsPacketsAmongOtherBytes) {
    struct Case {
        const char* name;
        std::string buffer;
        std::string frame;
        std::optional<bool> valid;
        std::string rest, unknown;
    };
    std::string corrupted = packet;
    corrupted[40] ^= 0x01;
    const std::string noise = "\x01\x02\xff";
    // `rest` is what remains for the next search. An incomplete packet or missing checksum
    // consumes nothing. A bad checksum still returns its frame but resumes after the registration,
    // at byte 4.
    const Case cases[] = {
        {"nothing", noise, "", std::nullopt, noise, ""},
        {"packet and pad", packet, frame, true, "\x00"s, ""},
        {"noise ahead", noise + packet, frame, true, "\x00"s, noise},
        {"run of registration bytes", "\xff\x00"s + packet, frame, true, "\x00"s, "\xff\x00"s},
        {"incomplete", noise + packet.substr(0, 65), "", std::nullopt, noise + packet.substr(0, 65),
         ""},
        {"checksum missing", packet.substr(0, 64), "", std::nullopt, packet.substr(0, 64), ""},
        {"bad checksum", noise + corrupted, corrupted.substr(0, 64), false, corrupted.substr(4),
         noise + REG},
    };
    for (const auto& c : cases) {
        const FrameSearch found = acs.find_frame(c.buffer);
        EXPECT_EQ(found.frame, c.frame) << c.name;
        EXPECT_EQ(found.valid, c.valid) << c.name;
        EXPECT_EQ(found.rest, c.rest) << c.name;
        EXPECT_EQ(found.unknown, c.unknown) << c.name;
    }
}

TEST_F(ACSPacket, ReaderHandlesPacketsSplitAcrossChunksInOrder) {
    std::string corrupted = fixture_packet(45000, 2);
    corrupted[50] ^= 0x10;
    const std::string stream = "xy" + packet + corrupted + fixture_packet(45000, 3);
    RecordingReader reader(acs);
    // one byte at a time: every packet is split across reads
    for (const char byte : stream)
        reader.data_read(std::string_view(&byte, 1));
    // The first packet's pad joins the corrupted packet's REG as one unknown run. After the bad
    // frame, the corrupted packet's bytes from 4 on come back as unknown. The last packet's pad is
    // not yet reported.
    const std::vector<std::string> expected = {
        "unknown:xy",
        "good:" + frame,
        "unknown:\x00"s + REG,
        "bad:" + corrupted.substr(0, 64),
        "unknown:" + corrupted.substr(4),
        "good:" + fixture_packet(45000, 3).substr(0, 64),
    };
    EXPECT_EQ(reader.events, expected);
}

TEST_F(ACSPacket, ReaderDropsLongNoiseButKeepsAPossibleRegistrationStart) {
    RecordingReader reader(acs);
    // The trailing three bytes could begin a registration, so they are held back while the 5000
    // noise bytes are reported.
    reader.data_read(std::string(5000, 'n') + "\xff\x00\xff"s);
    ASSERT_EQ(reader.events.size(), 1u);
    EXPECT_EQ(reader.events[0], "unknown:" + std::string(5000, 'n'));
    // The "\x00" completes the held registration, and the rest of the packet yields the good
    // frame.
    reader.data_read("\x00"s + packet.substr(4));
    ASSERT_EQ(reader.events.size(), 2u);
    EXPECT_EQ(reader.events[1], "good:" + frame);
}
