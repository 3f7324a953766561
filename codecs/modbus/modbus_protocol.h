#pragma once
// A minimal Modbus RTU master: read-holding-registers requests, and the checks and unpacking
// of their responses. Frames are byte strings; the CRC travels low byte first.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace modbus {

constexpr std::uint8_t READ_HOLDING_REGISTERS = 0x03;
constexpr std::uint8_t READ_HOLDING_REGISTERS_EXCEPTION = 0x83;

// CRC-16/MODBUS lookup table of the reflected polynomial 0x8005.
extern const std::array<std::uint16_t, 256> CRC16_TABLE;

// CRC-16/MODBUS (initial value 0xFFFF, no final exclusive-or) in its natural order.
std::uint16_t crc16(std::string_view data);

class ModbusProtocol {
public:
    explicit ModbusProtocol(std::uint8_t address = 0x01) : address(address) {}

    // The 8-byte request frame: address, function, first register and quantity (big-endian),
    // CRC low byte first.
    std::string request(std::uint16_t register_address, std::uint16_t quantity_of_registers = 1,
                        std::uint8_t function = READ_HOLDING_REGISTERS) const;

    // The data bytes of a response, after its checks in order: length (ValueError "Invalid
    // frame length."), CRC ("Invalid CRC."), address ("Invalid address."), exception code
    // (ValueError with the code's message), function (NotImplementedError).
    std::string handle_response(std::string_view response) const;

    // The CRC with its two bytes exchanged, so that writing it big-endian puts the low byte
    // first.
    static std::uint16_t compute_crc(std::string_view data);

    std::uint8_t address;
};

} // namespace modbus
