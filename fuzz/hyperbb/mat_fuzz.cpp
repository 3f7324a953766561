// MAT-files of any bytes: the reader accepts them or fails with ValueError, never reading or
// allocating beyond them; an accepted file is then tried as the plaque file (first byte even)
// or the temperature file (odd) of a parser, with the fixture as the other file.
#include "codecs/hyperbb/mat_file.h"
#include "codecs/hyperbb/parser.h"
#include "common/errors.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string fixtures = SELKORA_FIXTURES "/hyperbb/";
    static const hyperbb::MatFile plaque = hyperbb::MatFile::read(fixtures + "plaque.mat");
    static const hyperbb::MatFile temperature =
        hyperbb::MatFile::read(fixtures + "temperature.mat");
    if (size == 0)
        return 0;
    try {
        const hyperbb::MatFile file = hyperbb::MatFile::parse(
            std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        const hyperbb::HyperBBParser parser =
            data[0] % 2 == 0 ? hyperbb::HyperBBParser(file, temperature, "light")
                             : hyperbb::HyperBBParser(plaque, file, "light");
        (void)parser.compute_temperature_coefficients(parser.wavelength(), {20.0});
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
