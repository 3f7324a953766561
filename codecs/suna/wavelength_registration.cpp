/*
 * Turns the C0 to C4 lines of a calibration file into one wavelength per spectrometer pixel, and
 * supplies plain channel numbers for when no registration holds. Coefficients absent from the file
 * stay zero, and a later line for the same coefficient replaces an earlier one.
 */
#include "codecs/suna/wavelength_registration.h"

#include "common/number_text.h"

#include <array>
#include <cmath>

namespace suna {

Registration register_wavelengths(std::string_view text, std::size_t n_channels) {
    using Status = Registration::Status;
    std::array<double, 5> c{};
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with("/*") || line.size() < 2 || line[0] != 'C' || line[1] < '0' ||
            line[1] > '4')
            continue;
        // The second field when the line is split at single spaces.
        const std::size_t first = line.find(' ');
        if (first == std::string_view::npos)
            return {Status::unreadable, {}};
        const std::size_t second = line.find(' ', first + 1);
        // When no second space follows, the substring runs to the line's end: "C1 0.5" reads 0.5.
        const auto value = selkora::parse_double(line.substr(first + 1, second - first - 1));
        // A non-finite coefficient gives no wavelength at all.
        if (!value || !std::isfinite(*value))
            return {Status::unreadable, {}};
        c[static_cast<std::size_t>(line[1] - '0')] = *value;
    }
    std::vector<double> wavelengths(n_channels);
    for (std::size_t i = 0; i < n_channels; ++i) {
        // Pixels count from 1: with only C0 = 190 and C1 = 0.8, pixel 1 lies at 190.8.
        const double x = static_cast<double>(i + 1);
        wavelengths[i] = c[0] + c[1] * x + c[2] * x * x + c[3] * x * x * x + c[4] * x * x * x * x;
    }
    // Zero channels give an empty registered list. One channel has no neighbour to compare, so
    // even a file without coefficients registers it.
    for (std::size_t i = 0; i < n_channels; ++i)
        if (!std::isfinite(wavelengths[i]) || (i > 0 && wavelengths[i] == wavelengths[i - 1]))
            return {Status::invalid, {}};
    return {Status::registered, std::move(wavelengths)};
}

std::vector<double> channel_numbers(std::size_t n_channels) {
    std::vector<double> numbers(n_channels);
    for (std::size_t i = 0; i < n_channels; ++i)
        numbers[i] = static_cast<double>(i);
    return numbers;
}

} // namespace suna
