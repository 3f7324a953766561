/*
 * Drives ACS meters: setup reads the device file into a parser, fixes the six logged variables and
 * a binary raw log, then builds the c and a channel lists. Received bytes are buffered and cut
 * into frames by the parser; each valid frame goes to handle_packet, where parse unpacks, checks
 * and calibrates it into a six-value row and handle_data emits selected channels, auxiliary values
 * and spectra and writes products. The parser sits in an optional filled at the end of setup, and
 * data_received, parse and select_default_channels dereference it, so setup must run before any
 * data arrives.
 */
#include "instruments/acs.h"

#include "codecs/acs/errors.h"
#include "codecs/acs/spectrum_text.h"
#include "common/bytes_text.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "instruments/log_binary.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace selkora {

// Keys this instrument requires; setup overwrites terminator and the three variable lists whatever
// the config holds.
const std::vector<std::string> ACS::REQUIRED_CFG_FIELDS = {
    "model",   "serial_number", "module",         "terminator",     "log_path",
    "log_raw", "log_products",  "variable_names", "variable_units", "variable_precision"};

namespace {

using namespace std::chrono_literals;
// How long emit_selected may wait for the reader lock before a packet's channels are given up.
constexpr auto READER_LOCK_TIMEOUT = 125ms;

// The four registration bytes as a string: the frame terminator for the base setup, and the marker
// written into the raw log after a corrupted packet.
std::string registration_text() {
    return std::string(ACS::REGISTRATION_BYTES.data(), ACS::REGISTRATION_BYTES.size());
}

// Wavelengths joined by single spaces with no trailing separator; an empty list gives an empty
// string.
std::string wavelength_list(const std::vector<double>& wavelengths) {
    std::string text;
    for (std::size_t i = 0; i < wavelengths.size(); ++i)
        text += (i ? " " : "") + format_double(wavelengths[i]);
    return text;
}

// Fixed two decimals, so 21.456 gives "21.46"; the 64-byte buffer bounds what snprintf writes.
std::string two_decimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Booleans as the words True and False, both for the aux panel and for the products log.
std::string python_bool(bool value) {
    return value ? "True" : "False";
}

List as_values(const std::vector<double>& values) {
    return List(values.begin(), values.end());
}

std::vector<double> as_doubles(const List& values) {
    std::vector<double> doubles;
    doubles.reserve(values.size());
    for (const auto& value : values)
        doubles.push_back(value.as_double());
    return doubles;
}

} // namespace

// The 115200 baud default is replaced in setup by the baudrate read from the device file.
ACS::ACS(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "ACS") {
    default_serial_baudrate = 115200;
    default_serial_timeout = 1;
    spectrum_plot_enabled = true;
    widget_aux_data_enabled = true;
    widget_select_channel_enabled = true;
    spectrum_plot_axis_labels =
        Map{{"y_label_name", "c or a"}, {"y_label_units", "m<sup>-1</sup>"}};
    spectrum_plot_trace_names = {"c", "a"};
    widget_aux_data_variable_names = {"Internal Temp. (ºC)", "External Temp. (ºC)",
                                      "Outside Cal Range"};
}

// A missing device_file throws before anything is changed, and the parser is built from the file
// before the base setup, so a bad file leaves the driver as it was.
void ACS::setup(const Map& cfg) {
    const Value* device_file = cfg.find("device_file");
    if (!device_file)
        throw ValueError("Missing field device file");
    ACSParser parser(device_file->as_text());
    default_serial_baudrate = parser.baudrate;

    // A copy of cfg with the row layout fixed; the units of c and a carry their wavelength lists
    // after a tab so the log header records them.
    Map entry = cfg;
    entry["variable_names"] =
        List{"acs_timestamp", "c", "a", "T_int", "T_ext", "flag_outside_calibration_range"};
    entry["variable_units"] = List{"ms",
                                   "1/m\tlambda=" + wavelength_list(parser.lambda_c),
                                   "1/m\tlambda=" + wavelength_list(parser.lambda_a),
                                   "deg_C",
                                   "deg_C",
                                   "bool"};
    // c and a use "%s" because handle_data writes them as preformatted spectrum text, not as
    // numbers.
    entry["variable_precision"] = List{"%d", "%s", "%s", "%.2f", "%.2f", "%s"};
    entry["terminator"] = Bytes{registration_text()};
    // The base setup closes a live connection first, so the reader never sees a half-set parser.
    Instrument::setup(entry, [](Map& log_cfg, LogFile::NewFileSignal signal_new_file) {
        return std::make_unique<LogBinary>(log_cfg, std::move(signal_new_file));
    });
    // Assigned only after the base setup has returned, so the reader never sees a parser replaced
    // mid-connection.
    parser_ = std::move(parser);

    spectrum_plot_x_values = {parser_->lambda_c, parser_->lambda_a};
    std::vector<std::string> c_names, a_names;
    for (const double wavelength : parser_->lambda_c)
        c_names.push_back("c(" + format_double(wavelength) + ")");
    for (const double wavelength : parser_->lambda_a)
        a_names.push_back("a(" + format_double(wavelength) + ")");
    // Two groups, c names then a names, in the same order as the two value lists handle_data
    // passes to emit_selected.
    channel_selection_.set_channels({c_names, a_names});
    select_default_channels();
}

// Turns on the c channel nearest 532 and the a channels nearest 532 and 676; a indices are offset
// by n because the names list holds every c channel before the a channels.
void ACS::select_default_channels() {
    const auto& names = widget_active_timeseries_variables_names;
    const std::size_t n = parser_->lambda_c.size();
    update_active_timeseries_variables(names[nearest_index(parser_->lambda_c, 532)], true);
    update_active_timeseries_variables(names[n + nearest_index(parser_->lambda_a, 532)], true);
    update_active_timeseries_variables(names[n + nearest_index(parser_->lambda_a, 676)], true);
}

// ---------------------------------------------------------------- packets

void ACS::data_received(std::string_view data, double timestamp) {
    // Bytes are appended and frames taken while find_frame returns one; afterwards only the
    // consumed prefix is erased, so with a 100-byte buffer and 30 bytes left in rest, the first 70
    // go and the tail waits for the next call.
    buffer_.append(data);
    std::string_view rest(buffer_);
    while (true) {
        const ::acs::FrameSearch found = parser_->find_frame(rest);
        if (found.frame.empty())
            break;
        rest = found.rest;
        handle_frame_search_result(found.unknown, found.frame, *found.valid, timestamp);
    }
    buffer_.erase(0, buffer_.size() - rest.size());
}

void ACS::handle_frame_search_result(std::string_view unknown, std::string_view frame, bool valid,
                                     double timestamp) {
    // Raw logging applies only when it is both enabled and the log is active.
    const bool raw_logging = log_raw_enabled_ && log_active();
    if (!unknown.empty() && raw_logging)
        write_unknown_bytes(unknown);
    // An invalid frame counts as corrupted and is not parsed; the registration bytes are written
    // once more so the corruption is visible in the raw log.
    if (!valid) {
        emit signal().packet_corrupted();
        // Already among the unknown bytes; written again so a corrupted packet shows in the log.
        if (raw_logging)
            write_unknown_bytes(registration_text());
        return;
    }
    // Each packet on its own: a failure counts this one as corrupted and the packets behind it
    // in the same chunk are still handled now.
    try {
        handle_packet(frame, timestamp);
    } catch (const std::exception& e) {
        emit signal().packet_corrupted();
        log().warn("{}", e.what());
        log().debug("{}", bytes_repr(frame));
    }
}

void ACS::write_unknown_bytes(std::string_view bytes) {
    // Writes to the raw log hold log_mutex_, and a write error becomes a warning instead of
    // stopping packet handling.
    std::lock_guard lock(log_mutex_);
    try {
        static_cast<LogBinary&>(*log_raw_).write(bytes);
    } catch (const IoError& e) {
        log().warn("{}", e.what());
    }
}

// Errors from unpack_frame propagate to the caller, but a failed check_data only warns, so the
// packet is still calibrated and returned.
List ACS::parse(std::string_view packet) {
    const ::acs::RawFrameContainer raw = parser_->unpack_frame(packet);
    try {
        parser_->check_data(raw);
    } catch (const ::acs::ACSError& e) {
        // A packet from another meter or of another type is still shown and logged.
        emit signal().packet_corrupted();
        log().warn("{}", e.what());
        log().debug("{}", bytes_repr(packet));
    }
    const ::acs::CalibratedFrameContainer cal = parser_->calibrate_frame(raw, true);
    // Values in the order of variable_names; a missing external temperature becomes NaN.
    return List{std::int64_t{raw.time_stamp},
                as_values(cal.c),
                as_values(cal.a),
                cal.internal_temperature,
                cal.external_temperature.value_or(NAN),
                cal.flag_outside_calibration_range};
}

// Reads the row by position in parse's order; at() throws if the list is shorter than six.
void ACS::handle_data(const List& data, double timestamp) {
    const List& c = data.at(1).as_list();
    const List& a = data.at(2).as_list();
    const double t_int = data.at(3).as_double();
    const double t_ext = data.at(4).as_double();
    const bool flag = data.at(5).as_bool();
    const std::vector<double> c_values = as_doubles(c), a_values = as_doubles(a);
    channel_selection_.emit_selected(signal(), {c_values, a_values}, timestamp,
                                     READER_LOCK_TIMEOUT);
    emit signal().new_aux_data(List{two_decimals(t_int), two_decimals(t_ext), python_bool(flag)});
    emit signal().new_spectrum_data(SpectrumData{c_values, a_values});
    if (flag)
        warn_outside_calibration_range(timestamp);
    // Products are written only when enabled and the log is active; a written row is counted here
    // only when raw logging is off.
    if (log_prod_enabled_ && log_active()) {
        if (write_products(List{data.at(0), ::acs::format_spectrum(c_values),
                                ::acs::format_spectrum(a_values), t_int, t_ext, python_bool(flag)},
                           timestamp) &&
            !log_raw_enabled_)
            count_logged();
    }
}

// Warns at most every 120 s: after a warning at 1000, a flag at 1100 stays silent (100 ≤ 120) and
// one at 1121 warns; starting from 0, the first flag warns once the timestamp passes 120.
void ACS::warn_outside_calibration_range(double timestamp) {
    if (timestamp - last_out_of_range_warning_ <= OUT_OF_RANGE_WARNING_INTERVAL)
        return;
    log().warn("Internal temperature outside calibration range.");
    last_out_of_range_warning_ = timestamp;
}

// ---------------------------------------------------------------- channel selection

void ACS::update_active_timeseries_variables(const std::string& name, bool state) {
    channel_selection_.update(name, state);
}

} // namespace selkora
