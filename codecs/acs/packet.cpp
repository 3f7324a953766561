// The binary packet: registration bytes FF 00 FF 00, a 28-byte header, four big-endian counts
// per wavelength, then a 16-bit checksum and one pad byte that belong to no packet.
#include "codecs/acs/acs.h"
#include "codecs/acs/errors.h"

#include <cstdio>

namespace acs {
namespace {

// The registration pattern as a string view, so find and compare can match it directly inside a
// buffer.
constexpr std::string_view REGISTRATION(ACS::REGISTRATION_BYTES.data(),
                                        ACS::REGISTRATION_BYTES.size());

// Casting through uint8_t keeps bytes 0x80 to 0xFF positive before they are shifted into wider
// values.
std::uint8_t u8(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint8_t>(bytes[offset]);
}

// Big-endian, first byte high: bytes 0x12 0x34 give 0x1234.
std::uint16_t u16(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(u8(bytes, offset) << 8 | u8(bytes, offset + 1));
}

// Two big-endian halves, the first one high: 12 34 56 78 gives 0x12345678.
std::uint32_t u32(std::string_view bytes, std::size_t offset) {
    return std::uint32_t{u16(bytes, offset)} << 16 | u16(bytes, offset + 2);
}

// "0x" and the lower-case hexadecimal digits without leading zeros; "-0x..." below zero.
std::string serial_text(std::int32_t field) {
    // Widening to 64 bits lets the most negative field be negated: 0x80000000 read as int32 is
    // -2147483648 and prints as -0x80000000.
    const std::int64_t value = field;
    char text[24];
    std::snprintf(text, sizeof text, "%s0x%llx", value < 0 ? "-" : "",
                  static_cast<unsigned long long>(value < 0 ? -value : value));
    return text;
}

} // namespace

FrameSearch ACS::find_frame(std::string_view buffer) const {
    std::size_t i = buffer.find(REGISTRATION);
    // With no registration nothing is taken: no verdict, no passed-over bytes, and the whole
    // buffer is returned as still to search.
    if (i == std::string_view::npos)
        return {{}, std::nullopt, buffer, {}};
    // In a run such as FF 00 FF 00 FF 00 the packet starts at the last complete pattern.
    while (buffer.compare(i + 2, REGISTRATION.size(), REGISTRATION) == 0)
        i += 2;
    // An unset frame length, or too few bytes for the frame and its checksum, also takes nothing,
    // so the search can be repeated on a longer buffer; buffer.size() - i cannot wrap because find
    // placed the pattern inside the buffer.
    if (frame_length == 0 || buffer.size() - i < frame_length + CHECKSUM_LENGTH)
        return {{}, std::nullopt, buffer, {}};
    const std::string_view frame = buffer.substr(i, frame_length);
    const std::string_view checksum = buffer.substr(i + frame_length, CHECKSUM_LENGTH);
    // On a checksum mismatch only the registration bytes are passed over, so a real packet that
    // starts inside this false one is still found.
    if (!valid_frame(frame, checksum)) {
        // The search resumes just after this registration, which may have been a false start.
        const std::size_t resume = i + REGISTRATION.size();
        return {frame, false, buffer.substr(resume), buffer.substr(0, resume)};
    }
    // A valid packet skips its checksum too; everything before the registration is returned as
    // passed-over bytes.
    return {frame, true, buffer.substr(i + frame_length + CHECKSUM_LENGTH), buffer.substr(0, i)};
}

// The checksum is the sum of every frame byte, registration included, kept to 16 bits: FF 00 FF 00
// alone sums to 0x01FE and matches checksum bytes 01 FE.
bool ACS::valid_frame(std::string_view frame, std::string_view checksum) {
    if (checksum.size() < CHECKSUM_LENGTH)
        return false;
    std::uint32_t sum = 0;
    for (const char byte : frame)
        sum += static_cast<std::uint8_t>(byte);
    return (sum & 0xFFFF) == u16(checksum, 0);
}

RawFrameContainer ACS::unpack_frame(std::string_view frame) const {
    // Without an output wavelength count the packet is read with no channel block.
    const std::size_t n = output_wavelength.value_or(0);
    // Longer input is accepted; only the first frame_length bytes are read.
    if (frame_length == 0 || frame.size() < frame_length)
        throw FrameLengthError("Frame length incorrect: " + std::to_string(frame.size()) +
                               " bytes where " + std::to_string(frame_length) + " are expected.");
    RawFrameContainer raw;
    // Offsets 0 to 3 are the registration; bytes 7 and 30 are read by no field.
    raw.frame_len = u16(frame, 4);
    raw.frame_type = u8(frame, 6);
    // The serial field is read as signed, so a set top bit gives a text starting with a minus
    // sign.
    raw.serial_number = serial_text(static_cast<std::int32_t>(u32(frame, 8)));
    raw.a_ref_dark = u16(frame, 12);
    raw.p = u16(frame, 14);
    raw.a_sig_dark = u16(frame, 16);
    raw.t_ext = u16(frame, 18);
    raw.t_int = u16(frame, 20);
    raw.c_ref_dark = u16(frame, 22);
    raw.c_sig_dark = u16(frame, 24);
    raw.time_stamp = u32(frame, 26);
    raw.output_wavelength = u8(frame, 31);
    raw.c_ref.resize(n);
    raw.a_ref.resize(n);
    raw.c_sig.resize(n);
    raw.a_sig.resize(n);
    // Each wavelength takes 8 bytes from offset 32: wavelength 2 starts at 48 with c_ref, then
    // a_ref, c_sig and a_sig.
    for (std::size_t k = 0, offset = 32; k < n; ++k, offset += 8) {
        raw.c_ref[k] = u16(frame, offset);
        raw.a_ref[k] = u16(frame, offset + 2);
        raw.c_sig[k] = u16(frame, offset + 4);
        raw.a_sig[k] = u16(frame, offset + 6);
    }
    return raw;
}

// Either throws or returns true: a type below 3 or a serial text unlike the device's is refused.
bool ACS::check_data(const RawFrameContainer& raw) const {
    if (raw.frame_type < 3)
        throw FrameTypeError("Frame type incorrect (not AC-S).");
    if (raw.serial_number != serial_number)
        throw SerialNumberError("Serial number incorrect.");
    return true;
}

void ACS::set_frame_descriptor() {
    const std::size_t n = output_wavelength.value_or(0);
    // The registration, the header and 8 bytes per wavelength.
    frame_length = REGISTRATION_BYTES.size() + HEADER_LENGTH + 8 * n;
    // In Python struct notation (! for big-endian) the descriptor lists the fields unpack_frame
    // reads from offset 4, then one HHHH per wavelength.
    frame_descriptor = "!HBBlHHHHHHHIBB";
    for (std::size_t k = 0; k < n; ++k)
        frame_descriptor += "HHHH";
}

} // namespace acs
