/*
 * Drives a Meridane instrument from setup through each received chunk. setup loads the definitions
 * into a codec and takes the serial baud rate from the first parser that names one. It builds both
 * writers, then installs the codec so the plot and table lookups can be rebuilt from it.
 * data_received keeps undecoded bytes in a buffer across chunks and cuts them into frames and
 * unrecognised runs. Each frame is counted, raw-logged, parsed, shown in the metadata table and
 * both plots, and optionally written as a products row. A failure inside one frame is logged and
 * counted as corruption without stopping the frames behind it.
 */
#include "instruments/meridane.h"

#include "common/bytes_text.h"
#include "common/errors.h"
#include "common/number_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace selkora {

const std::vector<std::string> Meridane::REQUIRED_CFG_FIELDS = {
    "model", "serial_number", "module", "log_path", "log_products", "tdf_files", "immersed"};

const std::vector<std::string> Meridane::KEYS_TO_NOT_DISPLAY = {
    "CRLF_TERMINATOR", "TERMINATOR", "DATEFIELD", "TIMEFIELD", "CHECK_SUM"};

namespace {

using namespace std::chrono_literals;
// How long emit_timeseries waits for the plotted-variable lock before it skips this frame's
// time-series update.
constexpr auto READER_LOCK_TIMEOUT = 125ms;

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Text values keep their own text; any other value goes through to_text.
std::string text_of(const Value& value) {
    return value.is_text() ? value.as_text() : value.to_text();
}

std::string two_decimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A value as the time-series plot takes it: numbers and flags; anything else is not a number.
double plotted(const meridane::FieldValue& value) {
    // Doubles, integers and flags become plot values. Core groups (vectors) are resolved per
    // channel by emit_timeseries before this is reached.
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? 1.0 : 0.0;
    return std::nan("");
}

} // namespace

Meridane::Meridane(std::string uuid, Map cfg, InstrumentSignals& signal,
                   const std::string& component)
    : Instrument(std::move(uuid), std::move(cfg), signal, component) {
    // data_received checks the buffer against this cap of 262144 bytes after each chunk.
    max_buffer_length_ = MAX_BUFFER_LENGTH;
    default_serial_baudrate = 115200;
    default_serial_timeout = 5;
    widget_select_channel_enabled = true;
    widget_metadata_enabled = true;
    spectrum_plot_enabled = true;
    widget_active_timeseries_variables_selected.emplace();
}

// ---------------------------------------------------------------- setup

void Meridane::setup(const Map& cfg) {
    begin_setup(cfg);
    std::unique_ptr<meridane::Instrument> codec = load_definitions(cfg);
    // Reset before the search so that definitions naming no baud rate do not keep the value of an
    // earlier setup.
    default_serial_baudrate = 115200;
    for (const auto& parser : codec->cal())
        if (parser.baudrate) {
            default_serial_baudrate = *parser.baudrate;
            break;
        }
    setup_interface(cfg);
    model_ = text_of(cfg.at("model"));
    serial_number_ = text_of(cfg.at("serial_number"));
    setup_loggers(cfg, *codec);
    // The codec moves into cal_ only after the writers are built. The setup_* steps below read
    // cal_, so they must follow this line.
    cal_ = std::move(codec);
    setup_spectrum_traces();
    setup_timeseries_variables();
    setup_metadata_table();
    emit signal().status_update();
}

void Meridane::setup_loggers(const Map& cfg, const meridane::Instrument& codec) {
    // Any running logging stops before its writers are replaced.
    if (log_active())
        log_stop();
    // Both writers get the same path and prefix. "length" is passed only when the entry has one;
    // otherwise the LogFile default of 60 minutes applies.
    Map log_cfg{{"path", cfg.at("log_path")}, {"filename_prefix", bare_log_prefix()}};
    if (const Value* length = cfg.find("length"))
        log_cfg["length"] = *length;
    // The writer constructors write their defaults back into the map they get, so the raw writer
    // works on its own copy.
    Map raw_cfg = log_cfg;
    std::unique_ptr<LogFile> raw = make_raw_logger(raw_cfg);
    std::unique_ptr<Log> prod = make_prod_logger(log_cfg, codec);
    // The writers are built outside the lock and swapped in under it, so a reader never sees one
    // new writer beside one old one.
    std::lock_guard lock(log_mutex_);
    log_raw_ = std::move(raw);
    log_prod_ = std::move(prod);
    log_raw_enabled_ = true;
    // Raw logging is always on after setup; products logging follows "log_products".
    log_prod_enabled_ = cfg.at("log_products").as_bool();
}

std::unique_ptr<meridane_log::RawLogger> Meridane::make_raw_logger(Map& log_cfg) {
    return std::make_unique<meridane_log::RawLogger>(log_cfg,
                                                     [this] { emit signal().status_update(); });
}

std::unique_ptr<meridane_log::ProdLogger>
Meridane::make_prod_logger(Map& log_cfg, const meridane::Instrument& codec) {
    // Called with the writers' lock held, on the reader thread.
    const auto raw_file_timestamp = [this] {
        // Gives the products writer the raw file's open time, or none when there is no raw writer
        // or its file is closed.
        return log_raw_ ? log_raw_->get_file_timestamp() : std::nullopt;
    };
    return std::make_unique<meridane_log::ProdLogger>(log_cfg, codec.cal(), raw_file_timestamp,
                                                      [this] { emit signal().status_update(); });
}

meridane_log::RawLogger& Meridane::raw_logger() const {
    // Valid only while log_raw_ holds the writer made by make_raw_logger.
    return static_cast<meridane_log::RawLogger&>(*log_raw_);
}

meridane_log::ProdLogger& Meridane::prod_logger() const {
    return static_cast<meridane_log::ProdLogger&>(*log_prod_);
}

void Meridane::setup_spectrum_traces() {
    spectrum_plot_trace_names.clear();
    spectrum_plot_x_values.clear();
    spectrum_plot_axis_labels = Map{};
    frame_headers_idx.clear();
    // Only frames with core variables get a spectrum trace. For headers A (core), B (none) and C
    // (core), A maps to trace 0 and C to trace 1.
    for (const auto& parser : cal_->cal()) {
        if (parser.core_variables.empty())
            continue;
        frame_headers_idx[parser.frame_header] = spectrum_plot_trace_names.size();
        spectrum_plot_trace_names.push_back(parser.frame_header + " " + parser.core_groupname);
        std::vector<double> wavelengths;
        for (const std::size_t i : parser.core_variables)
            wavelengths.push_back(parse_double(parser.id[i]).value_or(std::nan("")));
        spectrum_plot_x_values.push_back(std::move(wavelengths));
    }
}

void Meridane::setup_metadata_table() {
    std::vector<std::string> headers;
    for (const auto& parser : cal_->cal())
        headers.push_back(parser.frame_header);
    // Rows follow header order, not the order of the definitions.
    std::sort(headers.begin(), headers.end());
    widget_metadata_idx.clear();
    widget_metadata_keys.clear();
    for (const auto& header : headers) {
        const meridane::Parser& parser = *cal_->cal().find(header);
        std::vector<std::string> keys;
        const auto add = [&](std::size_t i) {
            if (!contains(KEYS_TO_NOT_DISPLAY, parser.key[i]))
                keys.push_back(parser.key[i]);
        };
        // Frames without a core group show every key; frames with one show only their auxiliary
        // fields. In both cases KEYS_TO_NOT_DISPLAY is skipped.
        if (parser.core_variables.empty())
            for (std::size_t i = 0; i < parser.key.size(); ++i)
                add(i);
        else
            for (const std::size_t i : parser.auxiliary_variables)
                add(i);
        widget_metadata_idx[header] = widget_metadata_keys.size();
        widget_metadata_keys.emplace_back(header, std::move(keys));
    }
    // One frame counter per row, reset to zero at each setup.
    widget_metadata_frame_counters.assign(widget_metadata_keys.size(), 0);
}

// ---------------------------------------------------------------- frame loop

void Meridane::data_received(std::string_view data, double timestamp) {
    buffer_.append(data);
    std::string_view rest(buffer_);
    while (true) {
        // Each pass consumes any unrecognised bytes, then one frame or one refused header, and
        // continues with what follows.
        const meridane::FrameSearch found = cal_->find_frame(rest);
        if (found.frame.empty() && found.unrecognised.empty())
            break; // a frame or a header still arriving
        // Only unrecognised bytes with nothing after them: the stream holds no header that could
        // be matched yet.
        if (found.frame.empty() && !found.frame_header && found.rest.empty()) {
            // No known header at all: log the bytes now, but the end that may begin a header
            // waits for the next chunk.
            const std::string_view bytes = found.unrecognised;
            // Example: a run of 10 bytes whose last 3 could start a header logs 7 bytes and keeps
            // 3 for the next chunk.
            const std::size_t keep = cal_->partial_header_length(bytes);
            handle_unrecognised(bytes.substr(0, bytes.size() - keep), timestamp);
            rest = bytes.substr(bytes.size() - keep);
            break;
        }
        handle_unrecognised(found.unrecognised, timestamp);
        if (found.frame.empty())
            handle_refused_frame(*found.frame_header);
        else
            handle_frame(MrdPacket{std::string(found.frame), found.frame_header, {}, {}},
                         timestamp);
        rest = found.rest;
    }
    // Drops the consumed front of the buffer. rest points into buffer_, so its size is read before
    // the erase.
    buffer_.erase(0, buffer_.size() - rest.size());
    // Checked after trimming, so only bytes still waiting for a frame count against the cap.
    if (buffer_.size() > max_buffer_length_) {
        // A header whose terminator never comes: its bytes still reach the raw log.
        log().warn("Buffer exceeded maximum length. Buffer emptied to prevent overflow");
        handle_unrecognised(buffer_, timestamp);
        buffer_.clear();
    }
}

void Meridane::handle_unrecognised(std::string_view bytes, double timestamp) {
    // Raw write failures are only warned about, so the frame loop carries on.
    if (bytes.empty() || !log_raw_enabled_ || !log_active())
        return;
    try {
        write_raw(bytes, timestamp);
    } catch (const std::exception& e) {
        log().warn("{}", e.what());
    }
}

void Meridane::handle_refused_frame(const std::string& header) {
    emit signal().packet_corrupted();
    log().warn("Frame {} refused: terminator mismatch", header);
}

void Meridane::handle_frame(MrdPacket packet, double timestamp) {
    try {
        emit signal().packet_received();
        begin_packet();
        // The raw record keeps the frame whatever follows; it counts as logged once handled.
        const bool logged = log_raw_enabled_ && log_active() && write_raw(packet.frame, timestamp);
        parse(packet);
        handle_data(packet, timestamp);
        // Counted only when parsing and handling also succeed.
        if (logged)
            count_logged();
    } catch (const std::exception& e) {
        emit signal().packet_corrupted();
        log().warn("{}", e.what());
        log().debug("{}", bytes_repr(packet.frame));
    }
}

void Meridane::parse(MrdPacket& packet) {
    // The values are stored even when the frame is not Valid, so handle_data still shows what was
    // decoded.
    auto [values, valid] = cal_->parse_frame(packet.frame, packet.frame_header, {true});
    packet.values = std::move(values);
    packet.valid = valid;
    if (valid != meridane::Validity::Valid)
        emit signal().packet_corrupted();
}

// ---------------------------------------------------------------- values

void Meridane::handle_data(const MrdPacket& packet, double timestamp) {
    // A packet with no header, or a header the codec does not know, shows and logs nothing.
    const meridane::Parser* parser =
        packet.frame_header ? cal_->cal().find(*packet.frame_header) : nullptr;
    if (!parser)
        return;
    emit_metadata(packet, *parser);
    emit_timeseries(packet, timestamp);
    emit_spectrum(packet);
    if (log_prod_enabled_ && log_active())
        write_products_row(packet, timestamp);
}

void Meridane::emit_metadata(const MrdPacket& packet, const meridane::Parser& parser) {
    const auto row = widget_metadata_idx.find(parser.frame_header);
    if (row == widget_metadata_idx.end())
        return;
    // Frames without a core group show their doubles rounded to two decimals; frames with one show
    // values as decoded.
    const bool has_core = !parser.core_variables.empty();
    List values;
    for (const auto& key : widget_metadata_keys[row->second].second) {
        const meridane::FieldValue* value = packet.values.find(key);
        if (!value)
            values.emplace_back();
        else if (const auto* d = std::get_if<double>(value); d && !has_core)
            values.emplace_back(two_decimals(*d));
        else
            values.push_back(meridane_log::to_value(*value));
    }
    // Every row stays empty except this frame's row, which carries its frame count and values.
    MetaData table(widget_metadata_keys.size());
    const std::int64_t count = ++widget_metadata_frame_counters[row->second];
    table[row->second] = {Value(static_cast<long long>(count)), std::move(values)};
    emit signal().new_meta_data(std::move(table));
}

void Meridane::emit_timeseries(const MrdPacket& packet, double timestamp) {
    std::unique_lock lock(active_timeseries_variables_lock, std::defer_lock);
    // If the selection is being changed, this update is skipped rather than blocking the reader
    // thread.
    if (!lock.try_lock_for(READER_LOCK_TIMEOUT)) {
        log().error("Unable to acquire lock to update timeseries plot");
        return;
    }
    // Variables that belong to other frames stay NaN.
    std::vector<double> values(active_timeseries_variables.size(), std::nan(""));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const TimeseriesVariable& variable = active_timeseries_variables[i];
        if (variable.header != packet.frame_header)
            continue;
        const meridane::FieldValue* value = packet.values.find(variable.key);
        if (!value)
            continue;
        if (const auto* group = std::get_if<std::vector<double>>(value))
            values[i] = variable.channel < group->size() ? (*group)[variable.channel] : NAN;
        else
            values[i] = plotted(*value);
    }
    emit signal().new_ts_data(std::move(values), timestamp, active_timeseries_variables_reset);
    // The reset flag goes out with one emission only.
    active_timeseries_variables_reset = false;
}

void Meridane::emit_spectrum(const MrdPacket& packet) {
    // Dereferences frame_header without checking it; handle_data calls this only after it has
    // confirmed the header.
    const auto trace = frame_headers_idx.find(*packet.frame_header);
    if (trace == frame_headers_idx.end())
        return;
    const meridane::Parser& parser = *cal_->cal().find(*packet.frame_header);
    const meridane::FieldValue* value = packet.values.find(parser.core_groupname);
    const auto* group = value ? std::get_if<std::vector<double>>(value) : nullptr;
    if (!group)
        return;
    SpectrumData spectra(spectrum_plot_trace_names.size());
    spectra[trace->second] = *group;
    emit signal().new_spectrum_data(std::move(spectra));
}

void Meridane::write_products_row(const MrdPacket& packet, double timestamp) {
    write_logs([&] { prod_logger().write(packet, timestamp); });
}

} // namespace selkora
