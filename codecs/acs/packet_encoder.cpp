/*
 * Writes a RawFrameContainer back into packet bytes in the layout unpack_frame reads: the
 * registration, the header fields big-endian with zero bytes at offsets 7 and 30, four counts per
 * channel, then a checksum over all those bytes and a zero pad byte.
 */
#include "codecs/acs/packet_encoder.h"
#include "codecs/acs/errors.h"

#include <cstdlib>

namespace acs {
namespace {

// High byte first; bits above 16 are dropped.
void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// The inverse of the reader's serial text: "-0x80000000" gives magnitude 2147483648, which is
// negated and cast to 0x80000000; text that is not hexadecimal after the sign reads as 0.
std::uint32_t serial_field(const std::string& text) {
    const bool negative = text.starts_with('-');
    const std::int64_t magnitude = std::strtoll(text.c_str() + (negative ? 1 : 0), nullptr, 16);
    return static_cast<std::uint32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::string encode_packet(const RawFrameContainer& raw) {
    std::string out(ACS::REGISTRATION_BYTES.begin(), ACS::REGISTRATION_BYTES.end());
    put16(out, raw.frame_len);
    out += static_cast<char>(raw.frame_type);
    out += '\0';
    put32(out, serial_field(raw.serial_number));
    for (const unsigned value : {raw.a_ref_dark, raw.p, raw.a_sig_dark, raw.t_ext, raw.t_int,
                                 raw.c_ref_dark, raw.c_sig_dark})
        put16(out, value);
    put32(out, raw.time_stamp);
    out += '\0';
    out += static_cast<char>(raw.output_wavelength);
    // The channel count comes from c_ref; a_ref, c_sig and a_sig must be at least as long.
    for (std::size_t k = 0; k < raw.c_ref.size(); ++k) {
        put16(out, raw.c_ref[k]);
        put16(out, raw.a_ref[k]);
        put16(out, raw.c_sig[k]);
        put16(out, raw.a_sig[k]);
    }
    // Summed over the registration and every byte after it, as valid_frame checks.
    unsigned sum = 0;
    for (const char byte : out)
        sum += static_cast<std::uint8_t>(byte);
    put16(out, sum & 0xFFFF);
    out += '\0';
    return out;
}

} // namespace acs
