// The device file reader on arbitrary text; a file it accepts must describe itself, give its
// identity or a codec error, and calibrate a packet built for it.
#include "codecs/acs/acs.h"
#include "codecs/acs/errors.h"
#include "codecs/acs/packet_encoder.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    acs::ACS acs;
    try {
        acs.read_device_text(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const acs::ACSError&) {
        return 0;
    }
    try {
        (void)acs.to_text();
        (void)acs.get_meter_type_str();
    } catch (const acs::ACSError&) {
        // an identity that is not hexadecimal is reported, never crashes
    }
    const std::size_t n = *acs.output_wavelength;
    acs::RawFrameContainer raw;
    raw.frame_type = 5;
    raw.serial_number = acs.serial_number.value_or("0x0");
    raw.t_int = 45000;
    raw.output_wavelength = static_cast<std::uint8_t>(n);
    raw.c_ref.assign(n, 20000);
    raw.a_ref.assign(n, 20000);
    raw.c_sig.assign(n, 10000);
    raw.a_sig.assign(n, 15000);
    const std::string packet = acs::encode_packet(raw);
    const acs::FrameSearch found = acs.find_frame(packet);
    if (found.valid != true)
        __builtin_trap();
    (void)acs.calibrate_frame(acs.unpack_frame(found.frame), true);
    return 0;
}
