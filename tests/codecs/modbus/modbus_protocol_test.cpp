/*
 * Checks the Modbus RTU codec: the CRC-16 function and its lookup table, the bytes of a read
 * request, and how handle_response takes a reply apart. The helpers build raw frames as strings,
 * append the CRC, and pack a float as a four-byte, most-significant-byte-first register payload.
 * The failure test runs a table of broken replies through one protocol object. It expects each
 * reply to throw either ValueError or NotImplementedError with an exact message.
 */
#include "codecs/modbus/modbus_protocol.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <cstring>

using modbus::ModbusProtocol;

namespace {

// Each int becomes one char, so values from 0x80 to 0xFF are stored as the matching byte.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int v : values)
        text += static_cast<char>(v);
    return text;
}

// The frame followed by its CRC, low byte first.
std::string with_crc(std::string frame) {
    // The CRC covers only the bytes passed in, so the two appended bytes are not part of it.
    const std::uint16_t crc = modbus::crc16(frame);
    frame += static_cast<char>(crc & 0xFF);
    frame += static_cast<char>(crc >> 8);
    return frame;
}

// Builds a reply from unit 1 to function 0x03 with a byte count of 4. The payload is the float's
// bit pattern, copied with memcpy, high byte first.
std::string float_reply(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return with_crc(bytes({0x01, 0x03, 0x04, int(bits >> 24), int((bits >> 16) & 0xFF),
                           int((bits >> 8) & 0xFF), int(bits & 0xFF)}));
}

} // namespace

TEST(ModbusCrc, MatchesTheStandardCheckValues) {
    EXPECT_EQ(modbus::crc16("123456789"), 0x4B37);
    // compute_crc returns the same two bytes as crc16, but swapped.
    EXPECT_EQ(ModbusProtocol::compute_crc("123456789"), 0x374B); // 37 4B on the line
    EXPECT_EQ(modbus::CRC16_TABLE[1], 0xC0C1);
    EXPECT_EQ(modbus::CRC16_TABLE[255], 0x4040);
}

TEST(ModbusRequest, ReadsHoldingRegistersWithTheCrcLowByteFirst) {
    const ModbusProtocol protocol;
    // Defaults are unit 1 and function 0x03. The start address and count are sent high byte first,
    // then the CRC C4 0B low byte first.
    EXPECT_EQ(protocol.request(0, 2), bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
    EXPECT_EQ(protocol.request(0x1234, 1, 0x04).substr(0, 6),
              bytes({0x01, 0x04, 0x12, 0x34, 0x00, 0x01}));
    // The constructor argument sets the unit address, which is the first byte of every request.
    EXPECT_EQ(ModbusProtocol(7).request(40).substr(0, 1), bytes({0x07}));
}

TEST(ModbusResponse, ReturnsTheDataBytesOfAValidReply) {
    const std::string data = ModbusProtocol().handle_response(float_reply(1234.5f));
    ASSERT_EQ(data.size(), 4U);
    // The data is the four bytes after address, function and byte count, without the CRC.
    EXPECT_EQ(data, float_reply(1234.5f).substr(3, 4));
    // A byte count of zero is a valid reply and yields no data.
    EXPECT_EQ(ModbusProtocol().handle_response(with_crc(bytes({0x01, 0x03, 0x00}))), "");
}

// The case order mirrors the order of the checks. Length comes first (under five bytes), then CRC,
// then address, then exception replies (0x83, which is 0x03 with the high bit set), then function
// code, then the byte count against the frame length. The "bad crc before foreign address" case
// shows that a foreign unit with a wrong CRC reports the CRC.
TEST(ModbusResponse, RefusesEachFaultWithItsMessageInCheckOrder) {
    struct Case {
        const char* what;
        std::string response;
        const char* message;
        bool not_implemented = false;
    };
    std::string bad_crc = float_reply(1.0f);
    // Flipping one bit of the CRC's high byte keeps the length valid, so only the CRC check can
    // fail.
    bad_crc.back() ^= 0x01;
    const std::vector<Case> cases = {
        {"empty", "", "Invalid frame length."},
        {"four bytes", bytes({0x01, 0x03, 0x00, 0x00}), "Invalid frame length."},
        {"bad crc", bad_crc, "Invalid CRC."},
        {"bad crc before foreign address", bytes({0x02, 0x03, 0x00, 0x00, 0x00}), "Invalid CRC."},
        {"foreign address", with_crc(bytes({0x02, 0x03, 0x02, 0x00, 0x00})), "Invalid address."},
        {"exception 1", with_crc(bytes({0x01, 0x83, 0x01})), "Function code not supported."},
        {"exception 2", with_crc(bytes({0x01, 0x83, 0x02})),
         "Invalid starting address or quantity of registers."},
        {"exception 3", with_crc(bytes({0x01, 0x83, 0x03})), "Invalid quantity of registers."},
        {"exception 4", with_crc(bytes({0x01, 0x83, 0x04})), "Unable to read multiple registers."},
        {"exception 5", with_crc(bytes({0x01, 0x83, 0x05})), "Error occurred."},
        {"exception 0xFF", with_crc(bytes({0x01, 0x83, 0xFF})), "Error occurred."},
        {"function 4", with_crc(bytes({0x01, 0x04, 0x02, 0x00, 0x00})),
         "Function code 0x4 not implemented.", true},
        {"function 0x10", with_crc(bytes({0x01, 0x10, 0x00})),
         "Function code 0x10 not implemented.", true},
        {"count past the end", with_crc(bytes({0x01, 0x03, 0x04, 0x00, 0x00})),
         "Invalid frame length."},
        {"count short of the end", with_crc(bytes({0x01, 0x03, 0x01, 0x00, 0x00})),
         "Invalid frame length."},
    };
    const ModbusProtocol protocol;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            protocol.handle_response(c.response);
            // Reached only when no exception was thrown. An exception of any other type escapes
            // the loop and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const selkora::ValueError& e) {
            EXPECT_FALSE(c.not_implemented);
            EXPECT_STREQ(e.what(), c.message);
        } catch (const selkora::NotImplementedError& e) {
            EXPECT_TRUE(c.not_implemented);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
