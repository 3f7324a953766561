/*
 * Turns the LISST configuration and each received block into beta values. The constructor reads
 * the four files in a fixed order, because the ini section is chosen by the device file's serial
 * and the background's housekeeping needs the scales already loaded. It then fixes the ring
 * geometry once through `compute_angles`. For each packet, `unpack_packet` yields the 40 integers,
 * and `calibrate` converts the last eight through `calibrate_auxiliaries` and scales the first 32
 * against the stored background.
 */
#include "codecs/lisst/lisst_parser.h"

#include "common/number_text.h"
#include "common/utf8.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lisst {
namespace {

constexpr double WATER_REFRACTIVE_INDEX = 1.3308;
constexpr const char* NOT_AN_ARRAY = "Unable to parse packet into an array of integers";

} // namespace

// Edges grow geometrically by 200^(1/32), about 1.18 per ring, from `start` to 200 times `start`,
// each divided by the water index. Type "b" runs from 0.1/1.3308 ≈ 0.0751° to 20/1.3308 ≈ 15.03°.
// Any other type string uses 0.05, giving about 0.0376° to 7.514°.
std::array<double, N_RINGS + 1> ring_edges(const std::string& type) {
    const double start = type == "b" ? 0.1 : 0.05;
    std::array<double, N_RINGS + 1> edges{};
    for (std::size_t k = 0; k <= N_RINGS; ++k)
        edges[k] =
            std::pow(200.0, static_cast<double>(k) / N_RINGS) * start / WATER_REFRACTIVE_INDEX;
    return edges;
}

LISSTParser::LISSTParser(const std::string& device_file, const std::string& ini_file,
                         const std::string& dcal_file, const std::string& zsc_file) {
    const DeviceFile device = read_device_file(read_text_file(device_file));
    serial_number = device.serial_number;
    type = device.type;
    X = device.X;
    // Runs once the type is known and uses path_length and phi as initialized, so ring_factor_ is
    // fixed here. Changing those public members later does not reach calibrate.
    compute_angles();

    const HousekeepingCalibration hk =
        read_ini_file(read_text_file(ini_file), serial_number, ini_file, device_file);
    aux_labels.assign(hk.labels.begin(), hk.labels.end());
    aux_units.assign(hk.units.begin(), hk.units.end());
    // The seventh entry matches the decimal day that calibrate_auxiliaries adds after the six
    // channels.
    aux_labels.push_back("Day");
    aux_units.push_back("decimal day");
    aux_scales = hk.scales;
    aux_offs = hk.offsets;

    dcal = read_dcal_file(read_text_file(dcal_file));
    zsc = read_zsc_file(read_text_file(zsc_file));
    // Must follow the assignment of aux_scales and aux_offs. read_zsc_file guarantees 40 values,
    // so the subspan is exactly the 8 housekeeping words, and the resize then keeps only the 32
    // ring backgrounds.
    zsc_aux = calibrate_auxiliaries(std::span(zsc).subspan(N_RINGS));
    zsc.resize(N_RINGS);
}

void LISSTParser::compute_angles() {
    angles_edges = ring_edges(type);
    for (std::size_t k = 0; k <= N_RINGS; ++k)
        angles_edges_rad[k] = angles_edges[k] * std::numbers::pi / 180.0;
    for (std::size_t k = 0; k < N_RINGS; ++k) {
        // The ring centre is the geometric mean of its two edges.
        angles[k] = std::sqrt(angles_edges[k] * angles_edges[k + 1]);
        // Difference of the squared edge angles in radians; ring_factor_ divides by it together
        // with pi, path length and phi.
        const double area = angles_edges_rad[k + 1] * angles_edges_rad[k + 1] -
                            angles_edges_rad[k] * angles_edges_rad[k];
        ring_factor_[k] = 1.0 / (path_length * std::numbers::pi * phi * area);
    }
}

Block LISSTParser::unpack_packet(std::string_view packet) const {
    // Only the first '{' and the first '}' count, so a '}' placed before the '{' is rejected.
    const std::string text = selkora::to_valid_utf8(packet);
    const std::size_t open = text.find('{');
    const std::size_t close = text.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        throw UnexpectedPacket(NOT_AN_ARRAY);
    // Without the braces and the line-end character beside each.
    const std::size_t begin = open + 2;
    // When begin is not below end, as in "{}", the body is empty.
    const std::size_t end = close >= 1 ? close - 1 : 0;
    const std::string_view body =
        begin < end ? std::string_view(text).substr(begin, end - begin) : std::string_view();
    Block values{};
    std::size_t count = 0, start = 0;
    while (true) {
        // Values are separated by "\r\n", and the last piece runs to the body's end.
        const std::size_t stop = body.find("\r\n", start);
        const auto value = selkora::parse_int(body.substr(start, stop - start));
        if (!value)
            throw UnexpectedPacket(NOT_AN_ARRAY);
        // Counting continues past the array's size, so an overlong packet still reaches the count
        // check without writing beyond `values`.
        if (count < values.size())
            values[count] = *value;
        ++count;
        if (stop == std::string_view::npos)
            break;
        start = stop + 2;
    }
    if (count != N_VALUES)
        throw UnexpectedPacket("Incorrect number of variables in packet");
    return values;
}

Housekeeping LISSTParser::calibrate_auxiliaries(std::span<const double> raw_aux) const {
    if (raw_aux.size() != N_AUX_WORDS)
        throw UnexpectedAuxiliaries("Incorrect number of auxiliary parameters");
    Housekeeping hk{};
    for (std::size_t i = 0; i < AUX_N; ++i) {
        double word = raw_aux[i];
        // A temperature word of 65535 becomes -1 before scaling.
        if (i == TEMPERATURE && word > 32767)
            word -= 65536; // a signed 16-bit word
        hk[i] = aux_scales[i] * word + aux_offs[i];
    }
    // day * 100 + hour, then minute * 100 + second
    const auto hundreds = [](double word) { return std::floor(word / 100); };
    const auto units = [&](double word) { return word - 100 * hundreds(word); };
    // Example: words 12314 and 3045 give day 123, hour 14, minute 30 and second 45, so the result
    // is 123 + 14/24 + 30/1440 + 45/86400 ≈ 123.604688. The time words take no scale or offset.
    hk[AUX_N] = hundreds(raw_aux[6]) + units(raw_aux[6]) / 24 + hundreds(raw_aux[7]) / 1440 +
                units(raw_aux[7]) / 86400;
    return hk;
}

Calibrated LISSTParser::calibrate(const Block& raw) const {
    Calibrated out{};
    std::array<double, N_AUX_WORDS> words{};
    std::copy(raw.begin() + N_RINGS, raw.end(), words.begin());
    out.housekeeping = calibrate_auxiliaries(words);
    const double power = out.housekeeping[LASER_POWER];
    const double reference = out.housekeeping[LASER_REFERENCE];
    // This is the background's power-to-reference ratio. Dividing the live power by it and by the
    // live reference gives the transmission relative to the background.
    const double r = zsc_aux[LASER_POWER] / zsc_aux[LASER_REFERENCE];
    const double transmission = power / r / reference;
    for (std::size_t k = 0; k < N_RINGS; ++k) {
        // Counts are divided by X and by the transmission. The background is then subtracted after
        // scaling it by the ratio of the live reference to the background reference.
        const double corrected = static_cast<double>(raw[k]) / X / transmission -
                                 zsc[k] * reference / zsc_aux[LASER_REFERENCE];
        out.beta[k] = dcal[k] * corrected * ring_factor_[k];
    }
    return out;
}

std::string format_counts(std::span<const std::int64_t> values) {
    std::vector<std::string> texts;
    std::size_t width = 0;
    for (const std::int64_t value : values) {
        texts.push_back(std::to_string(value));
        // The width is that of the longest text, sign included. Example: {5, -12, 300} gives width
        // 3 and "[  5 -12 300]", and no values give "[]".
        width = std::max(width, texts.back().size());
    }
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ' ';
        out.append(width - texts[i].size(), ' ');
        out += texts[i];
    }
    out += ']';
    return out;
}

} // namespace lisst
