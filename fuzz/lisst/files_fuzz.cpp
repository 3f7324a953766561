// The readers of the maker's files (device, initialization, ring-area, background) on arbitrary
// text: each gives its values or a ValueError, never anything else.
#include "codecs/lisst/calibration_files.h"
#include "common/errors.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    long long serial = 1234;
    try {
        serial = lisst::read_device_file(text).serial_number;
    } catch (const selkora::ValueError&) {
    }
    try {
        (void)lisst::read_ini_file(text, serial, "Lisst.ini", "InstrumentData.txt");
    } catch (const selkora::ValueError&) {
    }
    try {
        if (lisst::read_dcal_file(text).size() != lisst::N_RINGS)
            __builtin_trap();
    } catch (const selkora::ValueError&) {
    }
    try {
        if (lisst::read_zsc_file(text).size() != lisst::N_VALUES)
            __builtin_trap();
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
