/*
 * Drives a LISST instrument through the base Instrument's reader loop. setup loads four
 * calibration files into a parser and rewrites the configuration's variables. init_interface sends
 * the start commands and then the first request, and each packet that arrives arms the next
 * request. parse unpacks a block into integers, and handle_data calibrates it and then feeds the
 * channel selection, the auxiliary panel, the spectrum plot and the products log. The parser has
 * to be set by setup before any packet is parsed.
 */
#include "instruments/lisst.h"

#include "common/errors.h"
#include "instruments/log_text.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace selkora {

const std::vector<std::string> LISST::REQUIRED_CFG_FIELDS = {
    "model",   "serial_number", "module",         "terminator",     "log_path",
    "log_raw", "log_products",  "variable_names", "variable_units", "variable_precision"};

const std::vector<std::string> LISST::INIT_COMMANDS = {"OM 1", "BI 6", "SB 1", "SI 6", "MA 250"};

namespace {

using namespace std::chrono_literals;
// Passed to emit_selected as its time limit when the reader thread emits the selected channels.
constexpr auto READER_LOCK_TIMEOUT = 500ms;
// The angles plotted by default, in degrees.
constexpr double DEFAULT_ANGLES[] = {0.08, 0.32, 1.28, 5.12};

// Formats one double into a 64-byte buffer; snprintf truncates any longer output.
std::string printf_text(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Example: {0.08, 0.32} gives "0.08 0.32".
std::string angle_list(std::span<const double> angles) {
    std::string text;
    for (std::size_t i = 0; i < angles.size(); ++i)
        text += (i ? " " : "") + printf_text("%.2f", angles[i]);
    return text;
}

} // namespace

LISST::LISST(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "LISST") {
    default_serial_baudrate = 9600;
    default_serial_timeout = 10;
    spectrum_plot_enabled = true;
    widget_aux_data_enabled = true;
    widget_select_channel_enabled = true;
    spectrum_plot_axis_labels = Map{{"x_label_name", "log10(theta)"},
                                    {"x_label_units", ""},
                                    {"y_label_name", "beta"},
                                    {"y_label_units", "1/m/sr"}};
    spectrum_plot_trace_names = {"beta"};
}

void LISST::setup(const Map& cfg) {
    // Every required file key is checked before any file is read, so the error names the file that
    // is missing.
    const std::pair<const char*, const char*> files[] = {
        {"ini_file", "Missing ini file (Lisst.ini)"},
        {"device_file", "Missing device file (InstrumentData.txt)"},
        {"dcal_file", "Missing dcal file (*_ringarea.asc)"},
        {"zsc_file", "Missing zsc file (*_zsc.asc)"}};
    for (const auto& [key, message] : files)
        if (!cfg.contains(key))
            throw ValueError(message);
    // The parser is built before the base setup, so a bad calibration file fails before the live
    // connection is touched.
    LISSTParser parser(cfg.at("device_file").as_text(), cfg.at("ini_file").as_text(),
                       cfg.at("dcal_file").as_text(), cfg.at("zsc_file").as_text());

    Map entry = cfg;
    // The first column is the beta block, and its unit carries the angle list. Then comes one
    // column per auxiliary name: the first AUX_N take the parser's units and the rest take
    // "decimal day".
    List names{"beta"}, units{"counts\tangle=" + angle_list(parser.angles)};
    for (std::size_t i = 0; i < ::lisst::AUX_NAMES.size(); ++i) {
        names.emplace_back(::lisst::AUX_NAMES[i]);
        units.emplace_back(i < ::lisst::AUX_N ? parser.aux_units[i] : "decimal day");
    }
    entry["variable_names"] = names;
    entry["variable_units"] = units;
    // The beta column is written as text with %s, and each auxiliary column gets its own numeric
    // format.
    entry["variable_precision"] =
        List{"%s", "%.6f", "%.2f", "%.2f", "%.6f", "%.2f", "%.2f", "%.6f"};
    // The prompt marks the end of each packet.
    entry["terminator"] = Bytes{::lisst::PROMPT};
    // The base setup closes a live connection first, so the reader never sees a half-set parser.
    Instrument::setup(entry);
    {
        // The reader uses the raw log under log_mutex_, so its registration is changed under that
        // lock. log_raw_ is taken to be a LogText.
        std::lock_guard lock(log_mutex_);
        static_cast<LogText&>(*log_raw_).registration = ::lisst::PROMPT;
    }
    // The parser is assigned only after the base setup has succeeded, so a failed setup keeps the
    // previous parser.
    parser_ = std::move(parser);

    std::vector<double> log_angles;
    std::vector<std::string> angle_names;
    for (const double angle : parser_->angles) {
        // The x values are log10 of each angle, to match the "log10(theta)" label; for example,
        // 0.08 gives about -1.10.
        log_angles.push_back(std::log10(angle));
        angle_names.push_back("beta(" + printf_text("%.5f", angle) + ")");
    }
    spectrum_plot_x_values = {log_angles};
    widget_aux_data_variable_names.clear();
    for (const std::size_t i :
         {::lisst::LASER_POWER, ::lisst::LASER_REFERENCE, ::lisst::TEMPERATURE})
        widget_aux_data_variable_names.push_back(parser_->aux_labels[i] + " (" +
                                                 parser_->aux_units[i] + ")");
    // There is one channel per angle, named like "beta(0.08000)".
    channel_selection_.set_channels({angle_names});
    select_default_angles();
}

void LISST::select_default_angles() {
    // Each default angle selects the channel of the nearest calibrated angle, so a calibration
    // whose angles differ still selects the closest ones.
    for (const double angle : DEFAULT_ANGLES)
        update_active_timeseries_variables(
            widget_active_timeseries_variables_names[nearest_index(parser_->angles, angle)], true);
}

// ---------------------------------------------------------------- polling

void LISST::init_interface() {
    for (const auto& command : INIT_COMMANDS)
        interface().write(command + "\r\n");
    // The pause lets the echoes arrive before the single read that discards them.
    std::this_thread::sleep_for(100ms);
    interface().read(); // the echoes and prompts of the commands
    // This first request starts the polling that write_to_interface keeps going.
    request();
}

void LISST::request() {
    // The flag is cleared before writing, so only a packet that comes after this request arms the
    // next one.
    received_packet_ = false;
    last_request_ = clock().now();
    interface().write(REQUEST);
}

void LISST::write_to_interface() {
    // Runs on each reader-loop turn and sends at most one request: either after an answer, or once
    // DATA_TIMEOUT has passed since the last request.
    if (received_packet_) {
        request();
    } else if (clock().now() - last_request_ >= DATA_TIMEOUT) {
        // A lost request or answer would otherwise end the polling until a reconnect.
        log().warn("No answer from the instrument, GX sent again.");
        request();
    }
}

void LISST::handle_packet(std::string_view packet, double timestamp) {
    // The flag is set before the base handling, so the next request is armed even if handling this
    // packet throws.
    received_packet_ = true;
    Instrument::handle_packet(packet, timestamp);
}

// ---------------------------------------------------------------- blocks

List LISST::parse(std::string_view packet) {
    // The block's integers are wrapped as a single list value, so handle_data receives them as
    // data[0].
    const ::lisst::Block block = parser_->unpack_packet(packet);
    return List{List(block.begin(), block.end())};
}

void LISST::handle_data(const List& data, double timestamp) {
    // at() fails when the list is shorter than the block, instead of leaving slots unset.
    const List& values = data.at(0).as_list();
    ::lisst::Block block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = values.at(i).as_int();
    // Calibrates the raw block into beta per angle and into housekeeping values, which are read by
    // index below.
    const ::lisst::Calibrated cal = parser_->calibrate(block);
    const auto& hk = cal.housekeeping;

    channel_selection_.emit_selected(signal(), {cal.beta}, timestamp, READER_LOCK_TIMEOUT);
    // The panel values follow the same three indices, in the same order, as the names set in
    // setup.
    emit signal().new_aux_data(format_aux_data(
        {hk[::lisst::LASER_POWER], hk[::lisst::LASER_REFERENCE], hk[::lisst::TEMPERATURE]}));
    emit signal().new_spectrum_data(
        SpectrumData{std::vector<double>(cal.beta.begin(), cal.beta.end())});
    // A products row holds the codec's text for the first N_RINGS block values, followed by every
    // housekeeping value.
    if (log_prod_enabled_ && log_active()) {
        List row{::lisst::format_counts(std::span(block).first(::lisst::N_RINGS))};
        row.insert(row.end(), hk.begin(), hk.end());
        // The record is counted here only when it was written and raw logging is off.
        if (write_products(row, timestamp) && !log_raw_enabled_)
            count_logged();
    }
}

List LISST::format_aux_data(const std::vector<double>& values) {
    List texts;
    for (const double value : values)
        texts.emplace_back(printf_text("%.2f", value));
    return texts;
}

void LISST::update_active_timeseries_variables(const std::string& name, bool state) {
    channel_selection_.update(name, state);
}

} // namespace selkora
