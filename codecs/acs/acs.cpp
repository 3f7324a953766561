// The meter's identity and the diagnostic text of a parsed device file.
#include "codecs/acs/acs.h"
#include "codecs/acs/errors.h"

#include "common/number_text.h"

#include <charconv>
#include <sstream>

namespace acs {
namespace {

// Each value goes out as a space followed by selkora::format_double's text, so an empty vector
// adds nothing and the line ends at its count, e.g. "WL(c): 0".
template <typename T> void write_values(std::ostream& out, const std::vector<T>& values) {
    for (const auto& value : values)
        out << ' ' << selkora::format_double(value);
}

void write_matrix(std::ostream& out, const char* label,
                  const std::vector<std::vector<double>>& rows) {
    // Prints the label, the row count and the first row's length (0 when there are no rows), then
    // each row in brackets; 2 rows of 3 corrections read "DT(c): 2 3 [...] [...]".
    out << label << rows.size() << ' ' << (rows.empty() ? 0 : rows.front().size());
    for (const auto& row : rows) {
        out << " [";
        for (std::size_t j = 0; j < row.size(); ++j)
            out << (j ? " " : "") << selkora::format_double(row[j]);
        out << ']';
    }
    out << '\n';
}

} // namespace

std::string ACS::get_meter_type_str() const {
    if (!serial_number)
        return {};
    // Only the prefix decides. The device file reader stores the serial as "0x" plus lowercase hex
    // digits, so "0x5300012a" gives "ACS" and any other leading digits give "UnknownMeterType".
    return serial_number->starts_with("0x53") ? "ACS" : "UnknownMeterType";
}

std::string ACS::get_serial_number_str() const {
    if (!serial_number)
        return {};
    // More than eight characters keeps the last six; otherwise everything after the two-character
    // prefix is kept. So "0x5300012a" keeps "00012a", which parses as 298.
    const std::string_view digits =
        serial_number->size() > 8
            ? std::string_view(*serial_number).substr(serial_number->size() - 6)
            : std::string_view(*serial_number).substr(2);
    unsigned long value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // No digits at all, or any character that is not a hexadecimal digit, either sets an error or
    // stops from_chars short of the end, and both throw.
    if (error != std::errc() || end != digits.data() + digits.size())
        throw ACSError("Invalid serial number " + *serial_number);
    return std::to_string(value);
}

std::string ACS::to_text() const {
    std::ostringstream out;
    // get_serial_number_str can throw ACSError here, so a malformed serial makes the whole text
    // fail.
    out << "SN: " << serial_number.value_or("") << ' ' << get_meter_type_str() << ' '
        << get_serial_number_str() << '\n';
    out << "V: " << (structure_version_number ? std::to_string(*structure_version_number) : "")
        << '\n';
    out << "BD: " << baudrate << '\n';
    out << "WL: " << output_wavelength.value_or(0) << '\n';
    out << "WL(c): " << lambda_c.size();
    write_values(out, lambda_c);
    out << "\nWL(a): " << lambda_a.size();
    write_values(out, lambda_a);
    out << "\nT: " << t.size();
    write_values(out, t);
    out << '\n';
    write_matrix(out, "DT(c): ", delta_t_c());
    write_matrix(out, "DT(a): ", delta_t_a());
    out << "WO(c): " << offset_c.size();
    write_values(out, offset_c);
    out << "\nWO(a): " << offset_a.size();
    write_values(out, offset_a);
    out << "\nFMT_F: " << frame_descriptor << '\n';
    return out.str();
}

std::pair<std::string, std::string> acs_model_and_serial(const std::filesystem::path& device_file) {
    const ACS parser(device_file);
    return {parser.get_meter_type_str(), parser.get_serial_number_str()};
}

} // namespace acs
