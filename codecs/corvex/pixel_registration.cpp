/*
 * Reads the four cubic coefficients from a registration file line by line, then evaluates the
 * cubic at each channel's pixel.
 */
#include "codecs/corvex/pixel_registration.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace corvex {

CgsCoefficients read_cgs(const std::filesystem::path& filename) {
    std::ifstream in(filename, std::ios::binary);
    if (!in)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + filename.string());
    // The whole file is read at once and split on LF below.
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    const std::string name = filename.string();
    std::array<std::optional<double>, 4> found;
    std::size_t number = 0;
    for (std::size_t start = 0; start < content.size();) {
        // A last line without LF ends at the end of the content.
        const std::size_t end = std::min(content.find('\n', start), content.size());
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        // Lines are counted from 1 for the error message, skipped lines included.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() < 3 || line[0] != 'C' || line[1] < '0' || line[1] > '9' || line[2] != ' ')
            continue;
        // C4 to C9 pass the filter above and are refused here.
        const std::size_t digit = static_cast<std::size_t>(line[1] - '0');
        if (digit >= found.size())
            throw selkora::ValueError("Unexpected coefficient C" + std::string(1, line[1]) +
                                      " in " + name + " file.");
        const std::string_view rest = line.substr(3);
        // Only the text up to the first space is parsed, and anything after it is ignored; an
        // empty rest, or one starting with a space (two spaces after Cn), is refused.
        const auto value = selkora::parse_double(rest.substr(0, rest.find(' ')));
        if (!value || rest.empty() || rest.front() == ' ')
            throw selkora::ValueError("Invalid coefficient line " + std::to_string(number) +
                                      " in " + name + " file.");
        // A repeated coefficient line replaces the earlier value.
        found[digit] = *value;
    }
    CgsCoefficients c{};
    // All four coefficients are required; any one missing refuses the file.
    for (std::size_t d = 0; d < found.size(); ++d) {
        if (!found[d])
            throw selkora::ValueError("Missing coefficients in " + name + " file.");
        c[d] = *found[d];
    }
    return c;
}

std::vector<double> compute_wavelength(const CgsCoefficients& c) {
    std::vector<double> wavelengths(CHANNEL_COUNT);
    for (std::size_t i = 0; i < wavelengths.size(); ++i) {
        // Channel 0 is pixel 2058 and channel 2047 is pixel 11; the cubic is evaluated in Horner
        // form.
        const double p = PIXEL_OF_CHANNEL_0 - static_cast<double>(i);
        wavelengths[i] = c[0] + p * (c[1] + p * (c[2] + p * c[3]));
    }
    return wavelengths;
}

} // namespace corvex
