// The text inputs of a calibration: .cgs registrations, wavelength interpolation files and the
// lamp and plaque tables in both formats; the first byte picks which. A table that reads is
// interpolated onto a registration's wavelengths too.
#include "calibrate/reference_tables.h"
#include "calibrate/wavelength_registration.h"
#include "common/errors.h"
#include "fuzz/scratch_folder.h"

#include <cmath>
#include <cstdint>
#include <fstream>

namespace {

// The scratch folder is made once per process, and every input of one kind goes to the same fixed
// name, so each call overwrites the previous file.
std::filesystem::path write_input(const std::string& name, const uint8_t* data, size_t size) {
    static const std::filesystem::path folder = selkora::fuzzing::scratch_folder("calibrate");
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// A table that reads must have at least one wavelength, one value per wavelength and wavelengths
// that never decrease; it is then interpolated onto wavelengths computed from one fixed set of
// coefficients.
void check_table(const calibration::ReferenceTable& table) {
    if (table.wl.empty() || table.wl.size() != table.value.size())
        __builtin_trap();
    for (std::size_t i = 1; i < table.wl.size(); ++i)
        if (!(table.wl[i - 1] <= table.wl[i]))
            __builtin_trap();
    calibration::interpolate_table(table, corvex::compute_wavelength({300, 0.3, 0, 0}));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    try {
        // The first byte modulo 5 picks the reader; for example, 9 gives 4, which goes to the
        // default case and reads the bytes as a lamp table named ".FIT".
        switch (data[0] % 5) {
        case 0:
            corvex::compute_wavelength(
                corvex::read_cgs(write_input("reg.cgs", data + 1, size - 1)));
            break;
        case 1: {
            const auto file =
                calibration::read_wl_interp_file(write_input("wl.txt", data + 1, size - 1));
            // Whatever bytes it was given, an accepted file must come back with exactly 2048
            // pixels, the first 2058 and the last 11.
            if (file.pixels.size() != 2048 || file.pixels.front() != 2058 ||
                file.pixels.back() != 11)
                __builtin_trap();
            break;
        }
        case 2:
            check_table(calibration::read_lamp_table(write_input("lamp.dat", data + 1, size - 1)));
            break;
        case 3:
            check_table(
                calibration::read_plaque_table(write_input("plaque.DAT", data + 1, size - 1)));
            break;
        // Cases 2 and 4 call the same reader and differ only in the file name they pass.
        default:
            check_table(calibration::read_lamp_table(write_input("lamp.FIT", data + 1, size - 1)));
            break;
        }
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
