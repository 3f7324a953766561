/*
 * Builds packet lines that unpack accepts, with field order and widths mirroring the extract
 * functions. hex appends each field as fixed-width upper-case digits, and finished adds the
 * checksum and CR LF.
 */
#include "codecs/hydroscat/packet_encoder.h"

#include <cmath>

namespace hydroscat {
namespace {

// The low `digits` hexadecimal digits of `value` (two's complement for negative fields).
void hex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    // The first shift reaches the top digit. -2 written at 4 digits takes the low 16 bits of its
    // 32-bit form and gives "FFFE".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += DIGITS[(value >> shift) & 0xF];
}

std::string finished(std::string body) {
    // checksum skips the last two characters, so two placeholder digits make it sum exactly the
    // body after "*"; they are then replaced by the real sum.
    body += "00";
    const std::uint8_t sum = checksum(body);
    body.resize(body.size() - 2);
    hex(body, sum, 2);
    return body + "\r\n";
}

} // namespace

std::string encode_data_packet(const DataPacket& packet) {
    std::string body = "*";
    body += packet.kind;
    const double seconds = std::floor(packet.time);
    hex(body, static_cast<std::uint32_t>(seconds), 8);
    if (packet.kind == 'T')
        hex(body, static_cast<std::uint32_t>(std::lround((packet.time - seconds) * 100)), 2);
    for (const auto snorm : packet.snorm)
        hex(body, static_cast<std::uint32_t>(snorm), 4);
    for (const auto gain_status : packet.gain_status)
        hex(body, static_cast<std::uint32_t>(gain_status), 1);
    hex(body, static_cast<std::uint32_t>(packet.raw_depth), 4);
    hex(body, static_cast<std::uint32_t>(packet.temp_raw), 2);
    hex(body, static_cast<std::uint32_t>(packet.error), 2);
    return finished(std::move(body));
}

std::string encode_h_packet(const HousekeepingPacket& packet) {
    std::string body = "*H";
    // The cast drops any fraction, as an H packet holds whole seconds.
    hex(body, static_cast<std::uint32_t>(packet.time), 8);
    for (std::size_t k = 0; k < SLOTS; ++k) {
        hex(body, static_cast<std::uint32_t>(packet.sig_off[k]), 4);
        hex(body, static_cast<std::uint32_t>(packet.ref[k]), 4);
        hex(body, static_cast<std::uint32_t>(packet.ref_off[k]), 4);
        hex(body, static_cast<std::uint32_t>(packet.back[k]), 2);
    }
    hex(body, static_cast<std::uint32_t>(packet.vsup_a), 2);
    hex(body, static_cast<std::uint32_t>(packet.vsup_b), 2);
    hex(body, static_cast<std::uint32_t>(packet.vback), 2);
    hex(body, static_cast<std::uint32_t>(packet.vaux), 4);
    return finished(std::move(body));
}

} // namespace hydroscat
