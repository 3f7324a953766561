// The maker's device file: keyword lines ("value<TAB>; what it is"), the temperature bins line
// (it begins with a tab) and one row per wavelength (it begins with "C").
#include "codecs/acs/acs.h"
#include "codecs/acs/errors.h"

#include "common/number_text.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace acs {
namespace {

// Returns an empty view when the text holds only spaces, tabs, CR or LF.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Splits at every tab, dropping empty pieces (a stray double tab inside a group is no value).
std::vector<std::string_view> split_tabs(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The condition includes start equal to size, so the piece after the last tab is read.
    // "1\t\t2\t" yields "1" and "2", and once start steps past the end the loop stops.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\t', start), text.size());
        if (const auto piece = trim(text.substr(start, end - start)); !piece.empty())
            pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

// Unlike split_tabs, this keeps empty pieces and always returns at least one. A row
// "C400\tA401\tx\t0.1\t0.2\t\t<c corrections>\t\t<a corrections>" splits into three.
std::vector<std::string_view> split_double_tabs(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find("\t\t", start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 2;
    }
}

class DeviceFileReader {
public:
    explicit DeviceFileReader(ACS& acs) : acs_(acs) {}

    // Lines end at LF only; a CR left at a line's end is removed by trim where values are read.
    // line_number_ counts from 1 for fail's message, and finish runs once every line is in.
    void read(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            ++line_number_;
            read_line(text.substr(start, end - start));
            start = end + 1;
        }
        finish();
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw ACSError("Invalid device file, line " + std::to_string(line_number_) + ": " + what);
    }

    double number(std::string_view text) const {
        const auto value = selkora::parse_double(text);
        if (!value)
            fail("'" + std::string(trim(text)) + "' is not a number");
        return *value;
    }

    std::int64_t integer(std::string_view text) const {
        const auto value = selkora::parse_int(text);
        if (!value)
            fail("'" + std::string(trim(text)) + "' is not a whole number");
        return *value;
    }

    // Zero and negatives are rejected before the unsigned comparison, so -1 cannot wrap into a
    // huge count.
    std::size_t count(std::string_view text, std::size_t maximum) const {
        const std::int64_t value = integer(text);
        if (value < 1 || static_cast<std::uint64_t>(value) > maximum)
            fail("count " + std::to_string(value) + " is outside 1 to " + std::to_string(maximum));
        return static_cast<std::size_t>(value);
    }

    std::vector<double> numbers(std::string_view text) const {
        std::vector<double> values;
        for (const auto piece : split_tabs(text))
            values.push_back(number(piece));
        return values;
    }

    // The value is the text before the first ';', but keywords are searched for in the whole line,
    // description included. The first matching test wins, so keyword lines are recognised before
    // the leading-tab and leading-'C' tests. Lines that match nothing are ignored.
    void read_line(std::string_view line) {
        const std::string_view value = line.substr(0, line.find(';'));
        if (line.find("Serial number") != std::string_view::npos)
            read_serial_number(value);
        else if (line.find("structure version number") != std::string_view::npos)
            acs_.structure_version_number = static_cast<int>(integer(value));
        else if (line.find("Depth calibration") != std::string_view::npos)
            read_depth_calibration(value);
        else if (line.find("Baud rate") != std::string_view::npos)
            acs_.baudrate = static_cast<int>(integer(value));
        else if (line.find("Path length") != std::string_view::npos)
            read_path_length(value);
        else if (line.find("output wavelengths") != std::string_view::npos)
            declared_wavelengths_ = count(value, ACS::MAX_OUTPUT_WAVELENGTH);
        else if (line.find("number of temperature bins") != std::string_view::npos)
            declared_bins_ = count(value, MAX_BINS);
        else if (line.starts_with('\t'))
            acs_.t = numbers(trim(value));
        else if (line.starts_with('C'))
            read_wavelength_row(value);
    }

    void read_serial_number(std::string_view value) {
        std::string digits(trim(value));
        // Some files carry the prefix already; it is not part of the number.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            digits.erase(0, 2);
        if (digits.empty() ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            fail("serial number '" + digits + "' is not hexadecimal");
        // Lowercasing gives a single stored form, which get_meter_type_str's "0x53" test and
        // get_serial_number_str's parse then see.
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        acs_.serial_number = "0x" + digits;
    }

    // Values after the first two are ignored.
    void read_depth_calibration(std::string_view value) {
        const auto values = numbers(value);
        if (values.size() < 2)
            fail("the depth calibration needs an offset and a scale factor");
        acs_.depth_cal_offset = values[0];
        acs_.depth_cal_scale_factor = values[1];
    }

    void read_path_length(std::string_view value) {
        acs_.x = number(value);
        // The negated test also rejects NaN; calibration divides by the path length.
        if (!(acs_.x > 0))
            fail("the path length must be positive");
    }

    // Before the first double tab, tab-separated, come "C" plus the c wavelength, "A" plus the a
    // wavelength, an unused field, then the c and a offsets. The next two parts hold the c and a
    // corrections. Each row appends to all six lists, so their indexes stay aligned by wavelength.
    void read_wavelength_row(std::string_view value) {
        const auto pieces = split_double_tabs(trim(value));
        const auto head = split_tabs(pieces[0]);
        if (pieces.size() < 3 || head.size() < 5 || !head[1].starts_with('A'))
            fail("a wavelength row holds C and A wavelengths, an unused field, two offsets, "
                 "then the c and a temperature corrections");
        acs_.lambda_c.push_back(number(head[0].substr(1)));
        acs_.lambda_a.push_back(number(head[1].substr(1)));
        acs_.offset_c.push_back(number(head[3]));
        acs_.offset_a.push_back(number(head[4]));
        rows_c_.push_back(numbers(pieces[1]));
        rows_a_.push_back(numbers(pieces[2]));
        // The expected correction count is the declared bin count if that line came first. Failing
        // that, it is the length of a temperature bins line already read, else 0. With 35 bins
        // declared, a row with 34 c corrections fails.
        const std::size_t bins = declared_bins_.value_or(acs_.t.size());
        if (rows_c_.back().size() != bins || rows_a_.back().size() != bins)
            fail("the row holds " + std::to_string(rows_c_.back().size()) + " c and " +
                 std::to_string(rows_a_.back().size()) + " a temperature corrections where " +
                 std::to_string(bins) + " temperature bins are declared");
    }

    // Checks the counts against their declarations once everything is read.
    void finish() {
        // Both count lines are required, and the rows and bins must match them: 80 declared
        // wavelengths with 79 rows fail.
        if (!declared_wavelengths_)
            fail("no line declares the number of output wavelengths");
        if (!declared_bins_)
            fail("no line declares the number of temperature bins");
        if (acs_.lambda_c.size() != *declared_wavelengths_)
            fail(std::to_string(acs_.lambda_c.size()) + " wavelength rows where " +
                 std::to_string(*declared_wavelengths_) + " are declared");
        if (acs_.t.size() != *declared_bins_)
            fail(std::to_string(acs_.t.size()) + " temperature bins where " +
                 std::to_string(*declared_bins_) + " are declared");
        const auto not_finite = [](double v) { return !std::isfinite(v); };
        // adjacent_find with greater_equal finds the first pair that does not rise, so bins 10,
        // 12, 12 fail as well as 12, 10.
        if (std::any_of(acs_.t.begin(), acs_.t.end(), not_finite) ||
            std::adjacent_find(acs_.t.begin(), acs_.t.end(), std::greater_equal<>()) !=
                acs_.t.end())
            fail("the temperature bins must be strictly ascending");
        // The calibration tables are built only after every check has passed. The rows are moved
        // in, because the reader is not used again.
        acs_.output_wavelength = *declared_wavelengths_;
        acs_.f_delta_t_c = TemperatureCorrection(acs_.t, std::move(rows_c_));
        acs_.f_delta_t_a = TemperatureCorrection(acs_.t, std::move(rows_a_));
    }

    static constexpr std::size_t MAX_BINS = 1000;

    ACS& acs_;
    int line_number_ = 0;
    // Both stay unset until their keyword lines are read, and finish requires both.
    std::optional<std::size_t> declared_wavelengths_, declared_bins_;
    std::vector<std::vector<double>> rows_c_, rows_a_;
};

} // namespace

void ACS::read_device_file(const std::filesystem::path& filename) {
    std::ifstream in(filename, std::ios::binary);
    if (!in)
        throw ACSError("Unable to open device file " + filename.string());
    std::ostringstream text;
    // The whole file is read at once; binary mode keeps CR bytes, which trim then removes from
    // values.
    text << in.rdbuf();
    read_device_text(text.str());
}

void ACS::read_device_text(std::string_view text) {
    // A second read starts from the defaults, as a fresh parser would.
    ACS fresh;
    // Parsing into a separate object means a read that throws leaves this object as it was.
    DeviceFileReader(fresh).read(text);
    fresh.set_frame_descriptor();
    *this = std::move(fresh);
}

} // namespace acs
