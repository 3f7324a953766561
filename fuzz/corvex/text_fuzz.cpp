// The text inputs: bench recordings, Properties.txt of calibration packages and pixel
// registrations; the first byte picks which.
#include "codecs/corvex/pixel_registration.h"
#include "corvex/corvex.h"
#include "corvex/errors.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no selector byte, so there is nothing to run.
    if (size == 0)
        return 0;
    const auto folder = corvex::fuzzing::fresh_folder();
    try {
        // The first byte modulo 3 picks the reader, and the remaining size-1 bytes become the
        // file; for example, 0x04 gives 4 % 3 = 1, the calibration properties.
        switch (data[0] % 3) {
        case 0:
            corvex::Corvex::read_tiller(
                corvex::fuzzing::write_input(folder / "bench.txt", data + 1, size - 1));
            break;
        case 1:
            // from_cal_properties is given the folder, not a file, so the bytes must be saved
            // under the name Properties.txt inside it first.
            corvex::fuzzing::write_input(folder / "Properties.txt", data + 1, size - 1);
            corvex::Corvex::from_cal_properties(folder);
            break;
        default:
            corvex::read_cgs(corvex::fuzzing::write_input(folder / "reg.cgs", data + 1, size - 1));
            break;
        }
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
