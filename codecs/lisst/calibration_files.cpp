/*
 * Parses the LISST calibration texts into plain values: the device file's first comma-separated
 * line, one ini section of housekeeping scales and offsets, and two whitespace-separated number
 * lists of fixed length. The anonymous-namespace helpers do the splitting, with `split` and `trim`
 * for comma fields and `numbers` and `exactly` for number lists. Every reader takes text rather
 * than a path, so `read_text_file` is called first and its result is passed in. Each failure is
 * thrown as a ValueError or IoError whose message is built here.
 */
#include "codecs/lisst/calibration_files.h"

#include "common/errors.h"
#include "common/ini_file.h"
#include "common/number_text.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace lisst {
namespace {

using selkora::ValueError;

std::string_view trim(std::string_view text) {
    // Empty or all-blank text has no first character and gives an empty view.
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // When `end` is npos, `end - start` is huge and substr takes the rest of the text. Every
        // separator yields a field, so "a,,b" gives three fields with an empty middle one, and
        // empty text gives one empty field.
        fields.push_back(trim(text.substr(start, end - start)));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

// Every blank-separated number of the text, or nullopt when one is not a number.
std::optional<std::vector<double>> numbers(std::string_view text) {
    std::vector<double> values;
    std::size_t start = 0;
    while ((start = text.find_first_not_of(" \t\r\n", start)) != std::string_view::npos) {
        // std::min turns npos from the last token into the text's end. Empty or all-blank text
        // gives an empty vector, not nullopt.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        const auto value = selkora::parse_double(text.substr(start, end - start));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        start = end;
    }
    return values;
}

std::vector<double> exactly(std::string_view text, std::size_t count, const char* message) {
    auto values = numbers(text);
    // A token that is not a number and a wrong count both give the same message.
    if (!values || values->size() != count)
        throw ValueError(message);
    return std::move(*values);
}

} // namespace

DeviceFile read_device_file(std::string_view text) {
    // Only the first line counts, and without a line feed the whole text is that line. A trailing
    // carriage return is removed by trim.
    const std::vector<std::string_view> fields = split(text.substr(0, text.find('\n')), ',');
    DeviceFile device;
    // With fewer than four fields `serial` stays empty, so fields[3] is never read out of range.
    // Field 3 must parse as an integer, but its value is discarded. Example: "1234,c,x,7,X" gives
    // serial 1234, type "c" and X 10.
    const auto serial = fields.size() >= 4 ? selkora::parse_int(fields[0]) : std::nullopt;
    if (!serial || !selkora::parse_int(fields[3]))
        throw ValueError("Invalid device file (InstrumentData.txt)");
    device.serial_number = *serial;
    device.type = std::string(fields[1]);
    if (device.type != "b" && device.type != "c")
        throw ValueError("Unknown LISST Type " + device.type);
    // A missing fifth field, or any fifth field other than exactly "X" after trimming, gives 1.
    device.X = fields.size() >= 5 && fields[4] == "X" ? 10 : 1;
    return device;
}

HousekeepingCalibration read_ini_file(std::string_view text, long long serial_number,
                                      const std::string& ini_name, const std::string& device_name) {
    const selkora::IniFile ini = selkora::IniFile::parse(text);
    // Serial 1234 looks up the section "Instrument1234".
    const std::string section = "Instrument" + std::to_string(serial_number);
    if (!ini.has_section(section))
        throw ValueError("Initialization file (" + ini_name +
                         ") does not contain the instrument specified in " + device_name);
    // The key is "HK" plus the channel plus the suffix, e.g. "HK3Scale". A missing key throws, and
    // the message names that key.
    const auto value = [&](std::size_t channel, const char* what) {
        const std::string key = "HK" + std::to_string(channel) + what;
        auto found = ini.get(section, key);
        if (!found)
            throw ValueError("Initialization file (" + ini_name + ") is missing " + key);
        return *found;
    };
    const auto number = [&](std::size_t channel, const char* what) {
        const auto parsed = selkora::parse_double(value(channel, what));
        if (!parsed)
            throw ValueError("Initialization file (" + ini_name + ") has an invalid HK" +
                             std::to_string(channel) + what);
        return *parsed;
    };
    HousekeepingCalibration hk;
    // Channels are read from 0 upward, so the first missing or bad key of the lowest channel
    // decides the message.
    for (std::size_t i = 0; i < AUX_N; ++i) {
        hk.labels[i] = value(i, "Label");
        hk.units[i] = value(i, "Units");
        hk.scales[i] = number(i, "Scale");
        hk.offsets[i] = number(i, "Off");
    }
    return hk;
}

std::vector<double> read_dcal_file(std::string_view text) {
    return exactly(text, N_RINGS, "Invalid dcal file");
}

std::vector<double> read_zsc_file(std::string_view text) {
    return exactly(text, N_VALUES, "Invalid zsc file");
}

std::string read_text_file(const std::string& path) {
    // Binary mode keeps carriage returns as they are, so "\r\n" sequences reach the parsers
    // unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw selkora::IoError("No such file: " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace lisst
