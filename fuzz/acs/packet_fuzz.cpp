// Packet search, unpacking, checks and calibration on arbitrary bytes, read both as the meter's
// stream and as the logger's binary raw log; the spectra then go through the products text.
#include "codecs/acs/acs.h"
#include "codecs/acs/driver_log.h"
#include "codecs/acs/errors.h"
#include "codecs/acs/spectrum_text.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

const acs::ACS& meter() {
    static const acs::ACS instance = [] {
        acs::ACS a;
        a.read_device_text("53000131\t;\tSerial number\n0.25\t;\tPath length\n"
                           "2\t;\toutput wavelengths\n3\t;\tnumber of temperature bins\n"
                           "\t10.0\t20.0\t30.0\t;\n"
                           "C400.1\tA400.3\t0\t0.01\t-0.02\t\t0.001\t0.002\t0.004\t\t0.003\t0.006"
                           "\t0.009\n"
                           "C532.3\tA531.9\t0\t0.02\t-0.01\t\t0.01\t0.02\t0.03\t\t-0.001\t-0.002"
                           "\t-0.003\n");
        return a;
    }();
    return instance;
}

// Everything a packet goes through once found; failures are the codec's own kinds.
void decode(const acs::ACS& acs, std::string_view frame) {
    try {
        const acs::RawFrameContainer raw = acs.unpack_frame(frame);
        try {
            acs.check_data(raw);
        } catch (const acs::ACSError&) {
        }
        const acs::CalibratedFrameContainer cal = acs.calibrate_frame(raw, true);
        (void)acs::format_spectrum(cal.c);
        (void)acs::format_spectrum(cal.a);
    } catch (const acs::ACSError&) {
    } catch (const std::domain_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const acs::ACS& acs = meter();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::string_view rest = bytes;;) {
        const acs::FrameSearch found = acs.find_frame(rest);
        if (found.frame.empty())
            break;
        if (found.rest.size() >= rest.size())
            __builtin_trap(); // the search must always move on
        decode(acs, found.frame);
        rest = found.rest;
    }
    for (std::string_view rest = bytes;;) {
        const acs::LogSearch found = acs::find_logged_packet(acs, rest);
        if (!found.packet)
            break;
        decode(acs, found.packet->frame);
        rest.remove_prefix(found.consumed);
    }
    // The checksum keeps most inputs from the decoder; the leading bytes go there directly too.
    if (size >= acs.frame_length)
        decode(acs, bytes.substr(0, acs.frame_length));
    (void)acs::detect_bin_format(acs, bytes);
    return 0;
}
