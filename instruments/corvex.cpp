/*
 * Drives the instrument's two heads, PRT and SBD, on the Meridane base. load_definitions builds a
 * light and a dark frame definition for each configured head from its registration path and
 * serial. setup stores paths and serials, runs the base setup, then builds a StreamSplitter over
 * the registered headers. Received bytes are split into frames, prompts and stray text. Registered
 * frames are parsed into raw fields, with the core group collected as a counts spectrum, and the
 * irradiance sensor's frames are logged raw. Other unregistered frames are also logged raw, with a
 * warning at a limited rate. handle_data sends fitted values to the plots when the definition has
 * coefficients, and raw counts to the frame signal and the products file.
 */
#include "instruments/corvex.h"

#include "codecs/corvex/pixel_registration.h"
#include "codecs/corvex/telemetry_definitions.h"
#include "codecs/meridane/errors.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "instruments/interfaces/serial_interface.h"
#include "instruments/interfaces/spy_interface.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace selkora {

const std::vector<std::string> Corvex::REQUIRED_CFG_FIELDS = {
    "model",      "serial_number", "module",          "log_path",       "log_products",
    "prt_kvs_sn", "sbd_kvs_sn",    "px_reg_path_prt", "px_reg_path_sbd"};

namespace {

// Head names in the same order as the px_reg_path keys used below, so index 0 is PRT and 1 is SBD.
constexpr const char* SIDES[] = {"PRT", "SBD"};
constexpr const char* QUILLET_HEADER = "MRDDI4";

// What a head's registration path gives the spectrum plot: channel numbers with no file,
// wavelengths from a .cgs file, or calibrated values from a .cal or .tdf file.
enum class HeadAxis { channels, wavelengths, calibrated };

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Accepts a serial stored as text or as a number. Absent or null gives the fallback, and text that
// is not an integer throws ValueError.
long long serial_of(const Map& cfg, const char* key, long long fallback) {
    const Value* value = cfg.find(key);
    if (!value || value->is_null())
        return fallback;
    if (value->is_text()) {
        const auto number = parse_int(value->as_text());
        if (!number)
            throw ValueError(std::string(key) + " must be an integer.");
        return *number;
    }
    return value->as_int();
}

std::string head_header(const char* type, long long serial) {
    char header[32];
    // The serial is zero-padded to four digits, so type LZ with serial 42 gives MRDYLZ0042, ten
    // characters long.
    std::snprintf(header, sizeof header, "MRDY%s%04lld", type, serial);
    return header;
}

HeadAxis axis_of(const std::string& path) {
    if (path.empty())
        return HeadAxis::channels;
    return ends_with(path, ".cgs") ? HeadAxis::wavelengths : HeadAxis::calibrated;
}

// A head's definition from its registration path.
meridane::Parser head_definition(const std::string& path) {
    if (path.empty())
        return corvex::corvex_telemetry_definition();
    if (ends_with(path, ".cgs")) {
        return corvex::corvex_telemetry_definition(
            corvex::compute_wavelength(corvex::read_cgs(path)));
    }
    if (ends_with(path, ".cal") || ends_with(path, ".tdf")) {
        meridane::Parser parser{std::filesystem::path(path)};
        // A trailing TERMINATOR key is not a data field, so it is left out of the field count.
        if (!parser.key.empty() && parser.key.back() == "TERMINATOR")
            parser.frame_nfields = static_cast<int>(parser.key.size()) - 1;
        return parser;
    }
    throw meridane::CalibrationFileExtensionError("File extension incorrect: " + path);
}

} // namespace

Corvex::Corvex(std::string uuid, Map cfg, CorvexSignals& signal)
    : Meridane(std::move(uuid), std::move(cfg), signal, "Corvex"), corvex_signal_(signal) {
    widget_corvex_cal_enabled = true;
    widget_metadata_enabled = false;
    interface_ = std::make_unique<Spy<SerialInterface>>(spy_signals_, false);
    std::lock_guard lock(local_cfg_mutex_);
    local_cfg_["SENSTYPE"] = Value("CorvexRadiometer");
    local_cfg_["SENSVERS"] = Value("V1");
}

std::unique_ptr<meridane::Instrument> Corvex::load_definitions(const Map& cfg) const {
    auto codec = std::make_unique<meridane::Instrument>();
    const long long serials[] = {serial_of(cfg, "prt_kvs_sn", DEFAULT_PRT_KVS_SN),
                                 serial_of(cfg, "sbd_kvs_sn", DEFAULT_SBD_KVS_SN)};
    const char* keys[] = {"px_reg_path_prt", "px_reg_path_sbd"};
    for (int head = 0; head < 2; ++head) {
        // A head whose path key is absent gets no definitions at all. A path that is not text
        // counts as empty and gives the default definition.
        const Value* path = cfg.find(keys[head]);
        if (!path)
            continue;
        meridane::Parser light = head_definition(path->is_text() ? path->as_text() : "");
        // Light and dark frames share one definition and differ only in header, LZ for light and
        // DZ for dark.
        meridane::Parser dark = light;
        light.frame_header = head_header("LZ", serials[head]);
        dark.frame_header = head_header("DZ", serials[head]);
        light.frame_header_length = dark.frame_header_length = 10;
        codec->register_parser(std::move(light));
        codec->register_parser(std::move(dark));
    }
    return codec;
}

void Corvex::setup(const Map& cfg) {
    prt_kvs_sn_ = serial_of(cfg, "prt_kvs_sn", DEFAULT_PRT_KVS_SN);
    sbd_kvs_sn_ = serial_of(cfg, "sbd_kvs_sn", DEFAULT_SBD_KVS_SN);
    // The path map is rebuilt from scratch, so a head dropped from the configuration also drops
    // out of the axis labels.
    px_reg_path_.clear();
    const char* keys[] = {"px_reg_path_prt", "px_reg_path_sbd"};
    for (int head = 0; head < 2; ++head)
        if (const Value* path = cfg.find(keys[head]))
            px_reg_path_[SIDES[head]] = path->is_text() ? path->as_text() : "";
    default_text_definition_ = corvex::corvex_telemetry_definition();
    quillet_definition_ = corvex::quillet_telemetry_definition();

    // The base setup gets a copy with the file length forced to FILE_LENGTH_MINUTES, whatever the
    // configuration holds.
    Map entry = cfg;
    entry["length"] = FILE_LENGTH_MINUTES;
    Meridane::setup(entry);

    std::vector<std::string> headers;
    for (const auto& parser : cal().cal())
        headers.push_back(parser.frame_header);
    // The splitter knows only the registered headers. For each one it asks for a fixed frame
    // length, and gets nullopt when that definition's frames vary in length.
    splitter_ = StreamSplitter(std::move(headers),
                               [this](std::string_view header) -> std::optional<std::size_t> {
                                   const meridane::Parser& parser = definition_for(header);
                                   if (parser.variable_frame_length)
                                       return std::nullopt;
                                   return static_cast<std::size_t>(parser.frame_length);
                               });
    setup_axis_labels(cfg);
}

void Corvex::setup_axis_labels(const Map&) {
    bool any_channels = false, any_wavelengths = false, any_calibrated = false, any_raw = false;
    for (const auto& [side, path] : px_reg_path_) {
        const HeadAxis axis = axis_of(path);
        (axis == HeadAxis::channels ? any_channels : any_wavelengths) = true;
        (axis == HeadAxis::calibrated ? any_calibrated : any_raw) = true;
    }
    AxisLabel x{"Channel", "#"};
    // Mixed heads show both units. A PRT without a file and an SBD with a .cal give x as Channel |
    // Wavelength and y as counts | uW/cm2/nm/sr. With no heads, both axes stay at channels and
    // counts.
    if (any_channels && any_wavelengths)
        x = {"Channel | Wavelength", "# | nm"};
    else if (any_wavelengths)
        x = {"Wavelength", "nm"};
    AxisLabel y{"Lu", "counts"};
    if (any_calibrated && any_raw)
        y = {"Lu", "counts | uW/cm2/nm/sr"};
    else if (any_calibrated)
        y = {"Lu", "uW/cm2/nm/sr"};
    spectrum_plot_x_label = x;
    spectrum_plot_y_label = y;
    spectrum_plot_axis_labels = Map{{"x_label_name", x.name},
                                    {"x_label_units", x.units},
                                    {"y_label_name", y.name},
                                    {"y_label_units", y.units}};
}

const meridane::Parser& Corvex::definition_for(std::string_view header) const {
    // Registered headers come first. Next is a header that begins with the irradiance sensor's
    // six-character prefix, and last the default text definition.
    if (const meridane::Parser* parser = cal().cal().find(header))
        return *parser;
    if (header.substr(0, 6) == QUILLET_HEADER)
        return quillet_definition_;
    return default_text_definition_;
}

std::filesystem::path Corvex::download_folder() const {
    return log_path();
}

// ---------------------------------------------------------------- the stream

void Corvex::data_received(std::string_view data, double timestamp) {
    buffer_.append(data);
    std::string chunk;
    // Swapping hands the accumulated bytes to chunk without a copy. buffer_ then takes only the
    // unsplit tail from used onward, and is empty when everything was split.
    chunk.swap(buffer_);
    std::vector<StreamPiece> pieces;
    const std::size_t used = splitter_.split(chunk, pieces);
    buffer_.assign(chunk, used, std::string::npos);
    bool downloaded = false;
    for (const StreamPiece& piece : pieces) {
        // A download is recognised by a prompt whose body begins with dump, in any letter case.
        downloaded = downloaded || (piece.kind == StreamPiece::Kind::prompt &&
                                    starts_with_icase(piece.body, "dump"));
        handle_piece(piece, timestamp);
    }
    // What followed a download's status line waits in the buffer: handle it now.
    if (downloaded && !buffer_.empty())
        data_received({}, timestamp);
    // A tail that never forms a piece is logged as unrecognised and dropped once it exceeds
    // max_buffer_length_.
    if (buffer_.size() > max_buffer_length_) {
        log().warn("Buffer exceeded maximum length. Buffer emptied to prevent overflow");
        handle_unrecognised(buffer_, timestamp);
        buffer_.clear();
    }
}

void Corvex::handle_piece(const StreamPiece& piece, double timestamp) {
    switch (piece.kind) {
    // Stray text is always logged, and it counts as a corrupted packet only when parse_cmd also
    // rejects it.
    case StreamPiece::Kind::stray:
        handle_unrecognised(piece.body, timestamp);
        if (!parse_cmd(piece.body, timestamp))
            emit signal().packet_corrupted();
        return;
    case StreamPiece::Kind::prompt: {
        // A prompt is logged with its matched text in front, and its parse_cmd result is ignored,
        // so it never raises packet_corrupted.
        std::string entry(piece.match);
        entry += piece.body;
        handle_unrecognised(entry, timestamp);
        parse_cmd(piece.body, timestamp);
        return;
    }
    case StreamPiece::Kind::frame:
        if (piece.registered) {
            std::string frame(piece.match);
            frame += piece.body;
            // The frame text is header plus body, and the matched header becomes frame_header,
            // which parse and handle_data use to look up the definition.
            handle_frame(MrdPacket{std::move(frame), std::string(piece.match), {}, {}}, timestamp);
        } else {
            handle_unregistered_frame(piece.match, piece.body, timestamp);
        }
        return;
    }
}

void Corvex::handle_unregistered_frame(std::string_view header, std::string_view body,
                                       double timestamp) {
    std::string frame(header);
    frame += body;
    handle_unrecognised(frame, timestamp);
    // The irradiance sensor's frames are expected: logged raw, never warned about.
    if (header == QUILLET_HEADER)
        return;
    // The limit runs on the data timestamp: at most one warning per SN_WARNING_INTERVAL, whichever
    // header caused it.
    if (timestamp - last_sn_warning_time_ < SN_WARNING_INTERVAL)
        return;
    last_sn_warning_time_ = timestamp;
    emit corvex_signal_.warning(QString::fromStdString(
        "Corvex data " + std::string(header) + std::string(body.substr(0, 4)) +
        " not displayed due to inconsistent serial number. Please update Corvex configuration "
        "(Control Tab>Sampled Spec.) or Selkora configuration (Setup Button>KVS SN)."));
}

// ---------------------------------------------------------------- frames

namespace {

meridane::FieldValue raw_field(std::string_view text, const std::string& data_type,
                               const std::string& frame_header) {
    // Integer fields try a whole-text from_chars first and fall back to parse_int. Text that
    // neither accepts throws ParserError naming the frame header.
    if (data_type == "AI") {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) {
            const auto parsed = parse_int(text);
            if (!parsed)
                throw meridane::ParserError("Unexpected data type in " + frame_header + ".");
            value = *parsed;
        }
        return value;
    }
    if (data_type == "AF") {
        const auto parsed = parse_double(text);
        if (!parsed)
            throw meridane::ParserError("Unexpected data type in " + frame_header + ".");
        return *parsed;
    }
    return std::string(text);
}

double number_of(const meridane::FieldValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    // Text fields become NaN, so a text field inside the core group leaves a gap in the spectrum.
    return std::nan("");
}

std::optional<meridane::RawValue> raw_value_of(const meridane::FieldValue& value) {
    if (const auto* n = std::get_if<std::int64_t>(&value))
        return meridane::RawValue(*n);
    if (const auto* d = std::get_if<double>(&value))
        return meridane::RawValue(*d);
    return std::nullopt;
}

bool has_coefficients(const meridane::Parser& parser) {
    return std::any_of(parser.cal_coefs.begin(), parser.cal_coefs.end(),
                       [](const std::vector<double>& coefs) { return !coefs.empty(); });
}

// The integration time in seconds: the INTTIME field through its fit.
std::optional<double> integration_time(const MrdPacket& packet, const meridane::Parser& parser) {
    // Only the first INTTIME field counts. A missing or text value, or a fit that does not yield a
    // double, gives no integration time.
    for (std::size_t i = 0; i < parser.type.size(); ++i) {
        if (parser.type[i] != "INTTIME")
            continue;
        const meridane::FieldValue* value = packet.values.find(parser.key[i]);
        const auto raw = value ? raw_value_of(*value) : std::nullopt;
        if (!raw)
            return std::nullopt;
        const auto fitted =
            meridane::Instrument::_fit_data(*raw, parser.fit_type[i], parser.cal_coefs[i]);
        if (const auto* seconds = std::get_if<double>(&fitted))
            return *seconds;
        return std::nullopt;
    }
    return std::nullopt;
}

// The packet's values as the plots show them: the spectrum in air when the definition has a
// coefficient for every channel, and each other field with coefficients through its fit.
MrdPacket calibrated(const MrdPacket& packet, const meridane::Parser& parser) {
    const std::optional<double> aint = integration_time(packet, parser);
    // The shown packet keeps the header and validity but no frame text, since it only goes to the
    // plots.
    MrdPacket shown{{}, packet.frame_header, {}, packet.valid};
    std::size_t field = 0;
    const std::size_t core_first =
        parser.core_variables.empty() ? parser.key.size() : parser.core_variables.front();
    for (const auto& [key, value] : packet.values) {
        if (key == parser.core_groupname && !parser.core_variables.empty()) {
            const auto& counts = std::get<std::vector<double>>(value);
            // The spectrum is fitted only when the first row of core coefficients has one entry
            // per count; otherwise the counts are shown unchanged.
            const bool calibrated_core = parser.core_cal_coefs && !parser.core_cal_coefs->empty() &&
                                         parser.core_cal_coefs->front().size() == counts.size();
            shown.values.add(key, calibrated_core ? meridane::Instrument::_fit_data(
                                                        counts, parser.fit_type[core_first],
                                                        *parser.core_cal_coefs, aint, false)
                                                  : counts);
            continue;
        }
        // Maps each non-core value back to its definition index, relying on parse's order: the
        // core group first, then the other fields by index. With six fields and core fields 2 to
        // 4, the values key0, key1 and key5 get indices 0, 1 and 5.
        if (field == core_first)
            field += parser.core_variables.size();
        const std::size_t i = field++;
        const auto raw = raw_value_of(value);
        // A field is fitted only when it has coefficients and a numeric value, and every fit
        // receives the integration time.
        if (i < parser.cal_coefs.size() && !parser.cal_coefs[i].empty() && raw)
            shown.values.add(key, meridane::Instrument::_fit_data(*raw, parser.fit_type[i],
                                                                  parser.cal_coefs[i], aint));
        else
            shown.values.add(key, value);
    }
    return shown;
}

} // namespace

void Corvex::parse(MrdPacket& packet) {
    const std::string header = packet.frame_header.value_or("");
    const meridane::Parser* parser = cal().cal().find(header);
    if (!parser)
        throw meridane::ParserError("Missing cal/tdf for frame header " + header + ".");
    std::vector<meridane::FieldValue> raw;
    // Variable-length frames are comma-separated text after the first 11 characters. The min keeps
    // substr from throwing on a shorter frame.
    if (parser->variable_frame_length) {
        std::string_view text =
            std::string_view(packet.frame).substr(std::min<std::size_t>(11, packet.frame.size()));
        while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        raw.reserve(parser->frame_nfields);
        std::size_t start = 0;
        while (true) {
            // With no further comma the field runs to the end. So a,b,c yields three fields, and a
            // trailing comma yields an empty last field.
            const std::size_t comma = std::min(text.find(',', start), text.size());
            const std::size_t field = raw.size();
            // More fields than data types throws before data_type is indexed; fewer than
            // frame_nfields throws after the loop.
            if (field >= parser->data_type.size())
                throw meridane::ParserError("Invalid number of fields in " + header + ".");
            raw.push_back(
                raw_field(text.substr(start, comma - start), parser->data_type[field], header));
            if (comma >= text.size())
                break;
            start = comma + 1;
        }
        if (static_cast<int>(raw.size()) != parser->frame_nfields)
            throw meridane::ParserError("Invalid number of fields in " + header + ".");
    } else {
        // Fixed-length frames are decoded by the codec, and each decoded variant is moved into a
        // FieldValue.
        for (auto& value : meridane::Instrument::decode(packet.frame, *parser))
            std::visit([&](auto&& v) { raw.emplace_back(std::move(v)); }, value);
    }

    // The core group is one contiguous run of fields, kept as raw counts.
    std::vector<double> spectrum;
    spectrum.reserve(parser->core_variables.size());
    for (const std::size_t i : parser->core_variables)
        spectrum.push_back(i < raw.size() ? number_of(raw[i]) : std::nan(""));
    const std::size_t core_first =
        parser->core_variables.empty() ? raw.size() : parser->core_variables.front();
    const std::size_t core_end = core_first + parser->core_variables.size();
    meridane::ValueMap values;
    // The core group goes in first, ahead of the other fields, and calibrated depends on that
    // order.
    values.add(parser->core_groupname, std::move(spectrum));
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (i < core_first || i >= core_end)
            values.add(parser->key[i], std::move(raw[i]));
    packet.values = std::move(values);
    packet.valid = meridane::Validity::Valid;
}

void Corvex::handle_data(const MrdPacket& packet, double timestamp) {
    const meridane::Parser* parser =
        packet.frame_header ? cal().cal().find(*packet.frame_header) : nullptr;
    // A packet without a header, or with an unregistered one, is dropped without a signal.
    if (!parser)
        return;
    emit_metadata(packet, *parser);
    // The plots show physical values; the frame signal and the products row keep the counts,
    // so that a products file can be calibrated again.
    if (has_coefficients(*parser)) {
        const MrdPacket shown = calibrated(packet, *parser);
        emit_timeseries(shown, timestamp);
        emit_spectrum(shown);
    } else {
        emit_timeseries(packet, timestamp);
        emit_spectrum(packet);
    }
    Map frame;
    for (const auto& [key, value] : packet.values)
        frame[key] = meridane_log::to_value(value);
    emit corvex_signal_.new_frame(std::move(frame));
    // Products rows are written only while products logging is enabled and a log is open.
    if (log_prod_enabled_ && log_active())
        write_products_row(packet, timestamp);
}

} // namespace selkora
