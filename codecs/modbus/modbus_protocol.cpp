/*
 * Builds Modbus RTU read requests and checks the replies. One table-driven CRC-16 serves both
 * directions. request appends it through compute_crc, which swaps its bytes so that writing the
 * high byte first sends the low byte first. handle_response compares the received trailer byte by
 * byte with the plain crc16 of the body. The slave address held by the ModbusProtocol object goes
 * into each request, and the first byte of every response must match it.
 */
#include "codecs/modbus/modbus_protocol.h"

#include "common/errors.h"

#include <cstdio>

namespace modbus {
namespace {

// Each entry is the CRC of one byte value, run bit by bit from zero: shift right, and fold in
// 0xA001 whenever the low bits differ. With the table, crc16 handles a whole byte per lookup.
std::array<std::uint16_t, 256> make_crc_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint16_t crc = 0;
        unsigned byte = b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = ((byte ^ crc) & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                     : static_cast<std::uint16_t>(crc >> 1);
            byte >>= 1;
        }
        table[b] = crc;
    }
    return table;
}

std::uint8_t byte_at(std::string_view data, std::size_t i) {
    return static_cast<std::uint8_t>(data[i]);
}

const char* exception_message(std::uint8_t code) {
    switch (code) {
    case 1:
        return "Function code not supported.";
    case 2:
        return "Invalid starting address or quantity of registers.";
    case 3:
        return "Invalid quantity of registers.";
    case 4:
        return "Unable to read multiple registers.";
    default:
        return "Error occurred.";
    }
}

} // namespace

const std::array<std::uint16_t, 256> CRC16_TABLE = make_crc_table();

std::uint16_t crc16(std::string_view data) {
    std::uint16_t crc = 0xFFFF;
    for (const char c : data) {
        // The low byte of the running CRC, mixed with the input byte, picks the table entry; the
        // high byte shifts down into its place.
        const auto index = static_cast<std::uint8_t>(crc ^ static_cast<std::uint8_t>(c));
        crc = static_cast<std::uint16_t>(((crc >> 8) & 0xFF) ^ CRC16_TABLE[index]);
    }
    return crc;
}

std::uint16_t ModbusProtocol::compute_crc(std::string_view data) {
    const std::uint16_t crc = crc16(data);
    // Example: a CRC of 0x1234 becomes 0x3412, which request writes as 0x34 then 0x12.
    return static_cast<std::uint16_t>((crc << 8) | (crc >> 8));
}

std::string ModbusProtocol::request(std::uint16_t register_address,
                                    std::uint16_t quantity_of_registers,
                                    std::uint8_t function) const {
    std::string frame;
    frame += static_cast<char>(address);
    frame += static_cast<char>(function);
    frame += static_cast<char>(register_address >> 8);
    frame += static_cast<char>(register_address & 0xFF);
    frame += static_cast<char>(quantity_of_registers >> 8);
    frame += static_cast<char>(quantity_of_registers & 0xFF);
    const std::uint16_t crc = compute_crc(frame);
    frame += static_cast<char>(crc >> 8);
    frame += static_cast<char>(crc & 0xFF);
    return frame;
}

std::string ModbusProtocol::handle_response(std::string_view response) const {
    // Address, function, byte count or exception code, and the CRC: nothing shorter is a frame.
    if (response.size() < 5)
        throw selkora::ValueError("Invalid frame length.");
    const std::string_view body = response.substr(0, response.size() - 2);
    const std::uint16_t crc = crc16(body);
    // The trailer is checked before the address, so a frame whose CRC fails reports "Invalid CRC."
    // even when its address byte is also wrong.
    if (byte_at(response, response.size() - 2) != (crc & 0xFF) ||
        byte_at(response, response.size() - 1) != (crc >> 8))
        throw selkora::ValueError("Invalid CRC.");
    if (byte_at(response, 0) != address)
        throw selkora::ValueError("Invalid address.");
    const std::uint8_t function = byte_at(response, 1);
    if (function == READ_HOLDING_REGISTERS_EXCEPTION)
        throw selkora::ValueError(exception_message(byte_at(response, 2)));
    if (function != READ_HOLDING_REGISTERS) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%x", function);
        throw selkora::NotImplementedError(std::string("Function code ") + code +
                                           " not implemented.");
    }
    // Three header bytes, the data and two CRC bytes: a byte count of 4 (two registers) needs a
    // 9-byte frame.
    const std::size_t count = byte_at(response, 2);
    if (response.size() != count + 5)
        throw selkora::ValueError("Invalid frame length.");
    return std::string(response.substr(3, count));
}

} // namespace modbus
