#include "codecs/corvex/pixel_registration.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace corvex {

std::vector<double> read_manufacturer_pixel_registration(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + path.string());
    std::array<std::optional<double>, 10> coefficients;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line[0] != 'C' ||
            !std::isdigit(static_cast<unsigned char>(line[1])) || line[2] != ' ')
            continue;
        const auto value = selkora::parse_double(std::string_view(line).substr(3));
        if (!value)
            throw selkora::ValueError("Invalid number: '" + line.substr(3) + "'");
        coefficients[static_cast<std::size_t>(line[1] - '0')] = *value;
    }
    for (std::size_t d = 0; d < 4; ++d)
        if (!coefficients[d])
            throw selkora::ValueError("Missing coefficients in " + path.string() + " file.");
    std::vector<double> wavelengths(2048);
    for (std::size_t i = 0; i < wavelengths.size(); ++i) {
        const double p = PIXEL_OF_CHANNEL_0 - static_cast<double>(i);
        wavelengths[i] = *coefficients[0] + *coefficients[1] * p + *coefficients[2] * p * p +
                         *coefficients[3] * p * p * p;
    }
    return wavelengths;
}

} // namespace corvex
