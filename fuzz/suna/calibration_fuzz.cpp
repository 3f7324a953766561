// Wavelength registration from arbitrary calibration text: registered wavelengths are finite
// and strictly distinct neighbours; anything else is one of the two fallbacks.
#include "codecs/suna/wavelength_registration.h"

#include <cmath>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::size_t n : {256u, 226u}) {
        const suna::Registration r = suna::register_wavelengths(text, n);
        if (r.status != suna::Registration::Status::registered) {
            if (!r.wavelengths.empty())
                __builtin_trap();
            continue;
        }
        if (r.wavelengths.size() != n)
            __builtin_trap();
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(r.wavelengths[i]) || (i && r.wavelengths[i] == r.wavelengths[i - 1]))
                __builtin_trap();
    }
    return 0;
}
