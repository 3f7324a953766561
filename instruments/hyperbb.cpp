/*
 * Drives a HyperBB through the Instrument base class. setup reads the two calibration file paths
 * and builds a parser whose products columns replace the configured variable names, units and
 * precisions, then installs it after the base setup and selects default wavelengths to plot. parse
 * turns each line into numbers and raises the unparsable-frame alarm once per setup. handle_data
 * calibrates each frame, stores its bb at the frame's wavelength in the rebuilt spectrum, emits
 * the plots and aux data, and logs the fields with beta_u and bb appended.
 */
#include "instruments/hyperbb.h"

#include "common/errors.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace selkora {

const std::vector<std::string> HyperBB::REQUIRED_CFG_FIELDS = {
    "model",   "serial_number", "module",         "terminator",     "log_path",
    "log_raw", "log_products",  "variable_names", "variable_units", "variable_precision"};

namespace {

using namespace std::chrono_literals;
constexpr auto LOCK_TIMEOUT = 125ms;
// Target wavelengths of the channels selected at setup; each one selects the calibration
// wavelength nearest to it.
const std::vector<double> DEFAULT_CHANNELS = {450, 500, 550, 600, 650};

// Returns the value's text, or throws ValueError with the given message when the key is absent.
std::string text_of(const Map& cfg, const char* key, const char* missing) {
    const Value* value = cfg.find(key);
    if (!value)
        throw ValueError(missing);
    return value->as_text();
}

List text_list(const std::vector<std::string>& texts) {
    return List(texts.begin(), texts.end());
}

// Gain code 3 reads as High and 2 as Low; any other code reads as None.
const char* gain_text(int gain) {
    return gain == 3 ? "High" : gain == 2 ? "Low" : "None";
}

} // namespace

HyperBB::HyperBB(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "HyperBB"), selection_(*this, log()) {
    default_serial_baudrate = 19200;
    default_serial_timeout = 1;
    widget_aux_data_enabled = true;
    widget_aux_data_variable_names = {"Scan WL. (nm)",   "Gain",
                                      "LED Temp. (ºC)",  "Water Temp. (ºC)",
                                      "Pressure (dBar)", "Ref Zero Flag"};
    widget_select_channel_enabled = true;
    spectrum_plot_enabled = true;
    spectrum_plot_axis_labels = Map{{"y_label_name", "bb"}, {"y_label_units", "m<sup>-1</sup>"}};
    spectrum_plot_trace_names = {"bb"};
}

void HyperBB::setup(const Map& cfg) {
    const std::string plaque_file =
        text_of(cfg, "plaque_file", "Missing calibration plaque file (*.mat)");
    const std::string temperature_file =
        text_of(cfg, "temperature_file", "Missing calibration temperature file (*.mat)");
    // Works on a copy, so the caller's map keeps its own fields; "advanced" is the format when
    // none is given.
    Map entry = cfg;
    if (!entry.contains("data_format"))
        entry["data_format"] = "advanced";
    // The parser is built before the base setup, so calibration files that fail to load throw
    // before a live connection is closed.
    HyperBBParser parser(plaque_file, temperature_file, entry.at("data_format").as_text());

    const HyperBBParser::ProductsColumns columns = parser.products_columns();
    // The base setup requires every variable_ list to be as long as variable_names, so these three
    // lists come from the parser's single column description.
    entry["variable_names"] = text_list(columns.names);
    entry["variable_units"] = text_list(columns.units);
    entry["variable_precision"] = text_list(columns.precisions);
    // One packet per line, whatever terminator the configuration held.
    entry["terminator"] = Bytes{"\n"};
    // The base setup closes a live connection first, so the reader never sees a half-set parser.
    Instrument::setup(entry);
    parser_ = std::move(parser);
    led_temp_ = parser_->position("LedTemp");
    water_temp_ = parser_->position("WaterTemp");
    depth_ = parser_->position("Depth");

    const std::vector<double>& wavelengths = parser_->wavelength();
    // Reset to NaN, one slot per calibration wavelength, so no bb from an earlier setup survives.
    signal_reconstructed.assign(wavelengths.size(), NAN);
    spectrum_plot_x_values = {wavelengths};
    std::vector<std::string> channels;
    for (const double wavelength : wavelengths)
        channels.push_back("beta(" + std::to_string(std::lround(wavelength)) + ")");
    selection_.set_channels({channels});
    // A wavelength nearest to two targets is selected once: a second selection changes nothing.
    for (const double target : DEFAULT_CHANNELS)
        selection_.update(channels[nearest_index(wavelengths, target)], true,
                          ChannelSelection::SETUP_WAIT);
    // Lets the next unparsable frame raise the alarm again.
    invalid_packet_alarm_triggered = false;
}

void HyperBB::init_interface() {
    // Stop any scan in progress, keep the instrument from filling its memory, start scanning.
    interface().write("\x03");
    // The pauses space the commands out before the next one is written.
    std::this_thread::sleep_for(250ms);
    interface().write("savedata 0\r\n");
    std::this_thread::sleep_for(100ms);
    interface().write("scan\r\n");
    std::this_thread::sleep_for(100ms);
    // The answers to the commands are not data.
    interface().init();
}

List HyperBB::parse(std::string_view packet) {
    // An empty line gives no data and is not reported as corrupted.
    if (packet.empty())
        return {};
    const std::vector<double> frame = parser_->parse(packet);
    if (frame.empty()) {
        report_unparsable_frame();
        return {};
    }
    return List(frame.begin(), frame.end());
}

void HyperBB::report_unparsable_frame() {
    // Every unparsable frame counts as corrupted; only the first since setup warns and raises the
    // alarm.
    emit signal().packet_corrupted();
    if (invalid_packet_alarm_triggered)
        return;
    invalid_packet_alarm_triggered = true;
    log().warn("Unable to parse frame.");
    emit signal().alarm_custom(
        "Unable to parse frame.",
        "If all frames are like this, check HyperBB data format in \"Setup\".");
}

void HyperBB::handle_data(const List& data, double timestamp) {
    std::vector<double> frame;
    frame.reserve(data.size());
    for (const auto& value : data)
        frame.push_back(value.as_double());
    const ::hyperbb::CalibratedFrame cal = parser_->calibrate(frame);
    // The frame's own wavelength picks its slot. The row is NaN everywhere else, so only that
    // channel gets a point at this timestamp.
    const auto index = static_cast<std::size_t>(parser_->wavelength_index(cal.wavelength));

    std::vector<double> row(signal_reconstructed.size(), NAN);
    row[index] = cal.bb;
    signal_reconstructed[index] = cal.bb;
    selection_.emit_selected(signal(), {row}, timestamp, LOCK_TIMEOUT);
    const auto at = [&frame](int position) { return frame[static_cast<std::size_t>(position)]; };
    // Same order as widget_aux_data_variable_names; the cast drops the fraction of the wavelength.
    emit signal().new_aux_data(List{static_cast<std::int64_t>(cal.wavelength), gain_text(cal.gain),
                                    at(led_temp_), at(water_temp_), at(depth_),
                                    cal.zero_reference});
    emit signal().new_spectrum_data(SpectrumData{signal_reconstructed});

    // The products record is the parsed fields plus beta_u and bb. It counts as logged here only
    // when raw logging is off, since handle_packet counts the packet otherwise.
    if (log_prod_enabled_ && log_active()) {
        List values = data;
        values.insert(values.end(), {cal.beta_u, cal.bb});
        if (write_products(values, timestamp) && !log_raw_enabled_)
            count_logged();
    }
}

void HyperBB::update_active_timeseries_variables(const std::string& name, bool state) {
    selection_.update(name, state);
}

} // namespace selkora
