/*
 * Formats a Measurement as one line of a HyperBB data format. append prints each group of fields
 * through snprintf into a fixed buffer and joins the groups with single spaces; the date, time and
 * other literal numbers are fixed filler. The light format carries net counts and the first
 * saturated channel, while the others carry raw on and off counts and a 0 or 1 saturation flag.
 */
#include "codecs/hyperbb/line_encoder.h"

#include "codecs/hyperbb/parser.h"

#include <cstdio>

namespace hyperbb {
namespace {

void append(std::string& line, const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    if (!line.empty())
        line += ' ';
    line += text;
}

int first_saturated_channel(const Measurement& m) {
    // Returns the 1-based number of the first channel whose on-signal is strictly above the
    // parser's saturation level, or 0 when none is.
    for (int i = 0; i < 3; ++i)
        if (m.sig_on[i] > HyperBBParser::SATURATION_LEVEL)
            return i + 1;
    return 0;
}

} // namespace

std::string encode_line(int data_format, const Measurement& m) {
    std::string line;
    const char* date = "2024-05-01";
    const char* time = "12:34:56.789";
    if (data_format == HyperBBParser::LIGHT_DATA_FORMAT) {
        append(line, "%d %s %s %d %d", m.scan_index, date, time, m.wavelength, m.pmt_gain);
        append(line, "%.2f", m.ref_on - m.ref_off);
        for (int i = 0; i < 3; ++i)
            append(line, "%.2f", m.sig_on[i] - m.sig_off[i]);
        append(line, "%.2f %.2f %.2f %.2f %d", m.led_temperature, m.water_temperature, m.depth,
               m.supply_voltage, first_saturated_channel(m));
        return line;
    }
    append(line, "%d %d %s %s 4400 %d 250 %d", m.scan_index, m.data_index, date, time, m.wavelength,
           m.pmt_gain);
    // The first value is the net count cut to an integer: 1200.5 − 100.0 gives 1100.
    append(line, "%d %.2f 3.5 %.2f 2.25 %.2f 1.5 %.2f 1.25",
           static_cast<int>(m.sig_on[0] - m.sig_off[0]), m.sig_on[0], m.ref_on, m.sig_off[0],
           m.ref_off);
    append(line, "%.2f 4.5 %.2f 5.5 %.2f 1.75 %.2f 2.5", m.sig_on[1], m.sig_on[2], m.sig_off[1],
           m.sig_off[2]);
    append(line, "%.2f %.2f %.2f", m.led_temperature, m.water_temperature, m.depth);
    // Only the advanced format carries the supply voltage.
    if (data_format == HyperBBParser::ADVANCED_DATA_FORMAT)
        append(line, "%.2f", m.supply_voltage);
    append(line, "%d 0", first_saturated_channel(m) ? 1 : 0);
    return line;
}

} // namespace hyperbb
