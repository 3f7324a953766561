#pragma once
// The four-wavelength device file of tests/fixtures/acs and packets built for it.
#include "codecs/acs/acs.h"
#include "codecs/acs/packet_encoder.h"

#include <filesystem>
#include <string>

inline std::filesystem::path acs_fixture(const char* name) {
    return std::filesystem::path(SELKORA_FIXTURES) / "acs" / name;
}

// A packet of the fixture's meter: every count of wavelength k is `base` + k, the signals
// `signal_c` and `signal_a` times the references.
inline acs::RawFrameContainer fixture_raw(std::uint16_t t_int = 45000,
                                          std::uint32_t time_stamp = 1234) {
    acs::RawFrameContainer raw;
    raw.frame_len = 64;
    raw.frame_type = 5;
    raw.serial_number = "0x53000131";
    raw.a_ref_dark = 11;
    raw.p = 12;
    raw.a_sig_dark = 13;
    raw.t_ext = 25000;
    raw.t_int = t_int;
    raw.c_ref_dark = 14;
    raw.c_sig_dark = 15;
    raw.time_stamp = time_stamp;
    raw.output_wavelength = 4;
    raw.c_ref = {20000, 21000, 22000, 23000};
    raw.a_ref = {30000, 31000, 32000, 33000};
    raw.c_sig = {10000, 15000, 20000, 25000};
    raw.a_sig = {29000, 30000, 31000, 65535};
    return raw;
}

// The bytes the meter sends: packet, checksum, pad.
inline std::string fixture_packet(std::uint16_t t_int = 45000, std::uint32_t time_stamp = 1234) {
    return acs::encode_packet(fixture_raw(t_int, time_stamp));
}
