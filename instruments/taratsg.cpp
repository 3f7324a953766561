/*
 * Reads TaraTSG thermosalinograph lines. setup imposes fixed names, units, formats and a CRLF
 * terminator for the five values. parse turns a comma-separated line into five doubles.
 * handle_data runs the base handling, then shows four values in the auxiliary panel.
 */
#include "instruments/taratsg.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <cmath>
#include <cstdio>

namespace selkora {

const std::vector<std::string> TaraTSG::REQUIRED_CFG_FIELDS = {
    "model", "serial_number", "module", "log_path", "log_raw", "log_products"};

namespace {

constexpr std::size_t FIELDS = 5;

// "t1= 12.3456" holds the number between its first "=" and the next one (or its end).
std::string_view number_text(std::string_view field) {
    // A field without "=" is taken whole, so bare numbers also parse; "t1= 12.3456" yields "
    // 12.3456".
    const auto equals = field.find('=');
    if (equals == std::string_view::npos)
        return field;
    const std::string_view rest = field.substr(equals + 1);
    return rest.substr(0, rest.find('='));
}

std::string four_decimals(const Value& value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value.as_double());
    return text;
}

} // namespace

TaraTSG::TaraTSG(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "TaraTSG") {
    default_serial_baudrate = 9600;
    default_serial_timeout = 3;
    widget_aux_data_enabled = true;
    widget_aux_data_variable_names = {"Temp. 1 (ºC)", "Temp. 2 (ºC)", "Cond. 1 (S/m)",
                                      "Salinity (psu)"};
}

void TaraTSG::setup(const Map& cfg) {
    Map entry = cfg;
    entry["variable_names"] = List{"t1", "c1", "s", "sv", "t2"};
    entry["variable_units"] = List{"degC", "S/m", "psu", "m/s", "degC"};
    entry["variable_precision"] = List{"%.4f", "%.5f", "%.4f", "%.3f", "%.4f"};
    // Dropped from the entry given to the base setup, so values a configuration held for these
    // keys do not reach it.
    entry.erase("variable_columns");
    entry.erase("variable_types");
    entry["terminator"] = Bytes{"\r\n"};
    Instrument::setup(entry);
}

List TaraTSG::parse(std::string_view packet) {
    List row;
    row.reserve(FIELDS);
    std::size_t start = 0;
    while (row.size() < FIELDS && start != std::string_view::npos) {
        const std::size_t end = packet.find(',', start);
        // After the last comma, end is npos and the count end - start overshoots; substr clamps it
        // to the rest of the line.
        const std::string_view text = number_text(packet.substr(start, end - start));
        const auto value = parse_double(text);
        if (!value)
            throw ValueError("could not convert string to float: '" + std::string(text) + "'");
        row.emplace_back(*value);
        start = end == std::string_view::npos ? end : end + 1;
    }
    // A short line is padded with NaN; fields after the fifth are ignored.
    while (row.size() < FIELDS)
        row.emplace_back(NAN);
    return row;
}

void TaraTSG::handle_data(const List& data, double timestamp) {
    Instrument::handle_data(data, timestamp);
    // The panel order is t1, t2, c1, s, matching the constructor's names; sv at index 3 is not
    // shown.
    emit signal().new_aux_data(List{four_decimals(data[0]), four_decimals(data[4]),
                                    four_decimals(data[1]), four_decimals(data[2])});
}

} // namespace selkora
