/*
 * Drives SUNA nitrate sensors. setup rebuilds the entry's variable lists from the frame layout and
 * then loads calibration wavelengths. parse splits a packet into fields in layout order, or
 * rejects a frame that lacks some. handle_data sends light and dark frames to the plot signals and
 * writes them to the products log. SunaV1 reuses all of this with its own layout and baud rate,
 * and overrides only which values the time-series and auxiliary panels show. The layout is held by
 * reference, so it must outlive the driver.
 */
#include "instruments/suna.h"

#include "codecs/suna/frame.h"
#include "codecs/suna/wavelength_registration.h"
#include "common/bytes_text.h"
#include "common/errors.h"
#include "common/printf_format.h"
#include "instruments/channel_selection.h"

#include <fstream>
#include <sstream>

namespace selkora {

const std::vector<std::string> SunaV2::REQUIRED_CFG_FIELDS = {
    "model",   "serial_number", "module",         "terminator",     "log_path",
    "log_raw", "log_products",  "variable_names", "variable_units", "variable_precision"};

namespace {

// Maps each field type to the type name stored in the entry's variable_types; the final return
// covers a value outside the three enumerators.
const char* type_name(suna::FieldType type) {
    switch (type) {
    case suna::FieldType::text:
        return "str";
    case suna::FieldType::integer:
        return "int";
    case suna::FieldType::real:
        return "float";
    }
    return "str";
}

// Not the whole list: a short frame may lack hundreds of fields.
std::string missing_fields_text(const std::vector<std::string>& missing) {
    // One missing field is named; for more, the count and the first and last names are given, e.g.
    // missing a, b, c gives "missing 3 fields, a to c".
    if (missing.size() == 1)
        return "Incomplete frame: missing field " + missing.front();
    return "Incomplete frame: missing " + std::to_string(missing.size()) + " fields, " +
           missing.front() + " to " + missing.back();
}

} // namespace

SunaV2::SunaV2(std::string uuid, Map cfg, InstrumentSignals& signal)
    : SunaV2(std::move(uuid), std::move(cfg), signal, suna::suna_v2_layout(), "SunaV2", 57600) {}

// wavelength_ starts as channel numbers, so the spectrum has an x axis before any calibration is
// read; both traces plot against it.
SunaV2::SunaV2(std::string uuid, Map cfg, InstrumentSignals& signal,
               const suna::FrameLayout& layout, const std::string& component, int baudrate)
    : Instrument(std::move(uuid), std::move(cfg), signal, component), layout_(layout),
      wavelength_(suna::channel_numbers(layout.n_channels)) {
    default_serial_baudrate = baudrate;
    default_serial_timeout = 5;
    widget_aux_data_enabled = true;
    spectrum_plot_enabled = true;
    spectrum_plot_trace_names = {"light", "dark"};
    spectrum_plot_axis_labels = Map{{"x_label_name", "Channel"},
                                    {"x_label_units", "(#)"},
                                    {"y_label_name", "Signal"},
                                    {"y_label_units", "counts"}};
    spectrum_plot_x_values = {wavelength_, wavelength_};
}

void SunaV2::setup(const Map& cfg) {
    // The key is checked before the entry is built or the base setup runs, so a missing
    // calibration file changes nothing.
    const Value* calibration_file = cfg.find("calibration_file");
    if (!calibration_file)
        throw ValueError("Missing field calibration file");

    // The four variable lists are overwritten from the layout, whatever the configuration held, so
    // the logged columns follow the same field order parse produces.
    Map entry = cfg;
    List names, units, formats, types;
    for (const auto& field : layout_.fields) {
        names.emplace_back(field.name);
        units.emplace_back(field.unit);
        formats.emplace_back(field.format);
        types.emplace_back(type_name(field.type));
    }
    entry["variable_names"] = names;
    entry["variable_units"] = units;
    entry["variable_precision"] = formats;
    entry["variable_types"] = types;
    entry["terminator"] = Bytes{"\r\n"};
    // The base setup closes a live connection first: the reader never sees half-set wavelengths.
    Instrument::setup(entry);
    register_wavelengths(calibration_file->as_text());
    // These names come from the virtual getters, so a SunaV1 stores its own lists here.
    widget_aux_data_variable_names = get_aux_names();
    widget_active_timeseries_variables_selected = get_ts_names();
}

void SunaV2::register_wavelengths(const std::string& calibration_filename) {
    std::ifstream in(calibration_filename, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that failed to open or read is classed as unreadable without calling the registration
    // code.
    const suna::Registration registration =
        in ? suna::register_wavelengths(text.str(), layout_.n_channels)
           : suna::Registration{suna::Registration::Status::unreadable, {}};
    switch (registration.status) {
    case suna::Registration::Status::registered:
        wavelength_ = registration.wavelengths;
        set_x_axis(true);
        break;
    // An unreadable file keeps the current wavelengths and axis labels, so an earlier successful
    // registration survives; an invalid one resets both to channel numbers.
    case suna::Registration::Status::unreadable:
        log().warn("Error registering wavelengths.");
        break;
    case suna::Registration::Status::invalid:
        log().warn("Invalid wavelength registration.");
        wavelength_ = suna::channel_numbers(layout_.n_channels);
        set_x_axis(false);
        break;
    }
    // Reassigned in every case, since wavelength_ may have changed and both traces plot against
    // it.
    spectrum_plot_x_values = {wavelength_, wavelength_};
}

void SunaV2::set_x_axis(bool registered) {
    const AxisLabel label = registered ? AxisLabel{"Wavelength", "nm"} : AxisLabel{"Channel", "#"};
    spectrum_plot_x_label = label;
    spectrum_plot_axis_labels["x_label_name"] = label.name;
    spectrum_plot_axis_labels["x_label_units"] = label.units;
}

// ---------------------------------------------------------------- frames

List SunaV2::parse(std::string_view packet) {
    suna::ParsedFrame frame = suna::parse_frame(packet, layout_);
    // A frame with missing fields is reported as corrupted and yields an empty list instead of its
    // values; the raw bytes go only to the debug log.
    if (!frame.missing.empty()) {
        emit signal().packet_corrupted();
        log().warn("{}", missing_fields_text(frame.missing));
        log().debug("{}", bytes_repr(packet));
        return {};
    }
    return std::move(frame.values);
}

void SunaV2::handle_data(const List& data, double timestamp) {
    // The header must be text, because the frame kind is decided from it; any other value raises
    // FrameError before anything is emitted.
    const Value& header = data.at(0);
    if (!header.is_text())
        throw suna::FrameError("Frame without header");
    // The channel block is copied before the kind is known, since light and dark frames both carry
    // it; an unknown kind discards it.
    std::vector<double> channels(layout_.n_channels);
    for (std::size_t k = 0; k < channels.size(); ++k)
        channels[k] = data.at(layout_.channels_start + k).as_double();
    switch (suna::frame_kind(header.as_text())) {
    case suna::FrameKind::light:
        emit signal().new_ts_data(get_ts(data), timestamp);
        // Each spectrum signal fills one trace and leaves the other absent, so a light frame does
        // not clear the dark trace, and a dark frame does not clear the light one.
        emit signal().new_spectrum_data(SpectrumData{std::move(channels), std::nullopt});
        emit signal().new_aux_data(get_aux(data));
        break;
    case suna::FrameKind::dark:
        emit signal().new_spectrum_data(SpectrumData{std::nullopt, std::move(channels)});
        break;
    // Unknown frames return before the logging step, so they never reach the products file.
    case suna::FrameKind::unknown:
        log().info("Unknown data frame: {}", header.as_text());
        return;
    }
    // Dark frames reach this point as well as light ones, so both kinds are written to the
    // products log.
    if (log_prod_enabled_ && log_active()) {
        if (write_products(data, timestamp) && !log_raw_enabled_)
            count_logged();
    }
}

double SunaV2::field(const List& raw, const std::string& name) const {
    return raw.at(suna::field_index(layout_, name)).as_double();
}

std::string SunaV2::formatted(const List& raw, const std::string& name) const {
    const std::size_t index = suna::field_index(layout_, name);
    // Uses the field's own layout format, so the panel text matches what the products log writes
    // for that field.
    return PrintfFormat::parse(layout_.fields[index].format).format(raw.at(index));
}

std::vector<double> SunaV2::get_ts(const List& raw) const {
    // SunaV2 takes both absorbances from fields in the frame; SunaV1 overrides this to read raw
    // channel counts instead.
    return {field(raw, "nitrate"), field(raw, "absorbance_254"), field(raw, "absorbance_350")};
}

std::vector<std::string> SunaV2::get_ts_names() const {
    return {"Nitrate (µM)", "A(254) (Au)", "A(350) (Au)"};
}

List SunaV2::get_aux(const List& raw) const {
    return {formatted(raw, "nitrate"), formatted(raw, "absorbance_254"),
            formatted(raw, "absorbance_350"), formatted(raw, "int_temp")};
}

std::vector<std::string> SunaV2::get_aux_names() const {
    return {"Nitrate (µM)", "Absorbance(254) (Au)", "Absorbance(350) (Au)", "Internal Temp. (ºC)"};
}

// ---------------------------------------------------------------- SunaV1

SunaV1::SunaV1(std::string uuid, Map cfg, InstrumentSignals& signal)
    : SunaV2(std::move(uuid), std::move(cfg), signal, suna::suna_v1_layout(), "SunaV1", 38400) {}

std::vector<double> SunaV1::get_ts(const List& raw) const {
    const std::size_t start = layout().channels_start;
    // Before a successful registration, wavelength() holds the channel_numbers values, so the
    // lookup then matches those values rather than nanometres.
    const auto channel = [&](double nm) {
        return raw.at(start + nearest_index(wavelength(), nm)).as_double();
    };
    return {field(raw, "nitrate"), channel(254), channel(350)};
}

std::vector<std::string> SunaV1::get_ts_names() const {
    return {"Nitrate (µM)", "A(254) (counts)", "A(350) (counts)"};
}

List SunaV1::get_aux(const List& raw) const {
    // Two decimals for the temperatures here, whatever the products log keeps.
    const auto two_decimals = [&](const std::string& name) {
        return PrintfFormat::parse("%.2f").format(raw.at(suna::field_index(layout(), name)));
    };
    return {formatted(raw, "nitrate"), two_decimals("lamp_temp"), two_decimals("spec_temp")};
}

std::vector<std::string> SunaV1::get_aux_names() const {
    return {"Nitrate (µM)", "Lamp Temp. (ºC)", "Spec Temp. (ºC)"};
}

} // namespace selkora
