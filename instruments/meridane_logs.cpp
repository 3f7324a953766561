/*
 * Writes the two kinds of Meridane log. RawLogger turns each received frame or run of bytes into
 * one record followed by its MrdView timestamp, and starts every new file with fixed-length MRDHDR
 * header records. ProdLogger builds one column layout and one child Log per parser of the
 * definitions, each file named with the frame header as suffix. Its write picks the child by the
 * packet's header, turns the packet's values into a row and passes along the raw log's file
 * timestamp. Configuration changes, closing, flushing and the record sink are forwarded to every
 * child.
 */
#include "instruments/meridane_logs.h"

#include "codecs/meridane/mrdview_timestamp.h"
#include "common/errors.h"
#include "common/number_array_text.h"
#include "common/safe_path.h"

#include <algorithm>

namespace selkora::meridane_log {
namespace {

bool one_of(std::string_view text, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// One header line: key "CAST" with value "3" gives "MRDHDR 3 (CAST)\r\n", which header_records
// then pads with NUL bytes to HEADER_RECORD_LENGTH.
std::string header_record(const std::string& key, const std::string& value) {
    return "MRDHDR " + value + " (" + key + ")\r\n";
}

// The frame header names a file: it must stay a plain name in the log folder.
void check_file_suffix(const std::string& header) {
    // The header becomes a file name suffix, so a slash, a backslash or a name
    // is_safe_relative_name refuses throws before that header's log is created.
    if (header.find_first_of("/\\") != std::string::npos || !is_safe_relative_name(header))
        throw ValueError("Frame header cannot be part of a file name: " + header);
}

} // namespace

bool is_ignored_key(std::string_view key) {
    return std::find(KEYS_TO_IGNORE.begin(), KEYS_TO_IGNORE.end(), key) != KEYS_TO_IGNORE.end();
}

// Maps each alternative of the field variant to a Value: no value becomes null, 64-bit integers
// become long long, a channel group becomes a list of numbers, and calendar dates and durations
// become their text form.
Value to_value(const meridane::FieldValue& value) {
    struct Visitor {
        Value operator()(std::monostate) const { return {}; }
        Value operator()(bool b) const { return b; }
        Value operator()(std::int64_t i) const { return Value(static_cast<long long>(i)); }
        Value operator()(double d) const { return d; }
        Value operator()(const std::string& s) const { return s; }
        Value operator()(const std::vector<double>& v) const { return List(v.begin(), v.end()); }
        Value operator()(const meridane::CalendarDate& d) const { return meridane::to_text(d); }
        Value operator()(meridane::Duration d) const { return meridane::to_text(d); }
    };
    return std::visit(Visitor{}, value);
}

// ---------------------------------------------------------------- raw log

RawLogger::RawLogger(Map& cfg, NewFileSignal signal_new_file)
    : LogBinary(cfg, std::move(signal_new_file), "RawLogger", "raw") {}

void RawLogger::write(std::string_view data, double timestamp) {
    const meridane::MrdViewTimestamp stamp = meridane::encode_mrdview_timestamp(timestamp);
    // The rollover check comes before the write, so the record goes whole into whichever file is
    // current afterwards. Data and stamp are joined into one string so they are written with a
    // single call.
    roll_over_if_needed(timestamp);
    std::string record;
    record.reserve(data.size() + stamp.size());
    record.append(data).append(reinterpret_cast<const char*>(stamp.data()), stamp.size());
    write_bytes(record);
}

std::string RawLogger::header_records(const std::map<std::string, std::string>& values) const {
    std::string records;
    // Every key is written in HEADER_KEYS order even without a value, so a new file gets 25
    // records, 3200 bytes at 128 bytes each unless a record is too long.
    for (const char* key : HEADER_KEYS) {
        const auto given = values.find(key);
        std::string value = given == values.end() ? std::string() : given->second;
        // COMMENT always starts with the program version; a given comment follows after "; ", for
        // example "Logged with Selkora v<version>; cast 2".
        if (std::string_view(key) == "COMMENT")
            value = "Logged with Selkora v" SELKORA_VERSION_TEXT +
                    (given == values.end() ? std::string() : "; " + given->second);
        std::string record = header_record(key, value);
        // An over-long record is kept at its full length with a warning rather than cut, so only
        // that file's header grows past the fixed size.
        if (record.size() > HEADER_RECORD_LENGTH)
            log().warn("MRDHDR {} too long", key);
        else
            record.resize(HEADER_RECORD_LENGTH, '\0');
        records += record;
    }
    return records;
}

void RawLogger::write_header() {
    write_bytes(header_records(header_values));
}

// ---------------------------------------------------------------- products logs

std::string ProdLogger::field_format(const meridane::Parser& parser, std::size_t field) {
    const std::string& fit = parser.fit_type[field];
    const std::string& code = parser.data_type[field];
    // These fits give text, a date or a duration, which no number format takes.
    if (one_of(fit, {"NONE", "TIME2", "DDMM", "DDMMYY", "HHMMSS"}))
        return "%s";
    // A COUNT fit held in an integer code prints as an integer. Other integer or float codes get
    // five decimals, and any other code falls back to text.
    if (fit == "COUNT" && one_of(code, {"AI", "BU", "BS"}))
        return "%d";
    if (one_of(code, {"AF", "BD", "BF", "AI", "BU", "BS"}))
        return "%.5f";
    return "%s";
}

ProdLogger::Columns ProdLogger::columns(const meridane::Parser& parser) {
    Columns columns;
    const std::string& core = parser.core_groupname;
    const bool has_core = !parser.core_variables.empty();
    // Keys starting with the core group name collapse into one text item placed where the first of
    // them appears. For example, keys INTTIME, LT_400, LT_410 and TERMINATOR with core group LT
    // give the items INTTIME and LT with core_item 1; the ignored TERMINATOR is dropped.
    for (std::size_t i = 0; i < parser.key.size(); ++i) {
        const std::string& key = parser.key[i];
        if (has_core && key.starts_with(core)) {
            if (!columns.core_item) {
                columns.core_item = columns.items.size();
                columns.items.push_back(core);
                columns.formats.emplace_back("%s");
            }
        } else if (!is_ignored_key(key)) {
            columns.items.push_back(key);
            columns.formats.push_back(field_format(parser, i));
        }
    }
    return columns;
}

ProdLogger::ProdLogger(Map& cfg, const meridane::DefinitionMap& definitions,
                       FileTimestamp file_timestamp, NewFileSignal signal_new_file)
    : Log(cfg, signal_new_file, "ProdLogger", FILE_EXT),
      file_timestamp_(std::move(file_timestamp)) {
    for (const auto& parser : definitions) {
        check_file_suffix(parser.frame_header);
        Map log_cfg = frame_log_cfg(cfg);
        List names, units;
        // Names and units list every non-ignored key one by one, core channels included, while the
        // precision list follows the collapsed columns.
        for (std::size_t i = 0; i < parser.key.size(); ++i)
            if (!is_ignored_key(parser.key[i])) {
                names.emplace_back(parser.key[i]);
                units.emplace_back(parser.units[i]);
            }
        Columns frame_columns = columns(parser);
        log_cfg["filename_suffix"] = parser.frame_header;
        log_cfg["variable_names"] = std::move(names);
        log_cfg["variable_units"] = std::move(units);
        log_cfg["variable_precision"] =
            List(frame_columns.formats.begin(), frame_columns.formats.end());
        auto log = std::make_unique<Log>(log_cfg, signal_new_file);
        // Only frames with a core group tell their child log which column index holds the spread
        // group.
        if (frame_columns.core_item)
            log->set_spread_column(*frame_columns.core_item);
        logs_.push_back({parser.frame_header, std::move(frame_columns), std::move(log)});
    }
}

// Only the folder, file prefix and length settings are copied to the per-header logs; other keys
// of the entry stay with the ProdLogger itself.
Map ProdLogger::frame_log_cfg(const Map& cfg) {
    Map shared;
    for (const char* key : {"path", "filename_prefix", "length"})
        if (const Value* value = cfg.find(key))
            shared[key] = *value;
    return shared;
}

List ProdLogger::products_row(const MrdPacket& packet, const Columns& columns) const {
    List row;
    row.reserve(columns.items.size());
    for (std::size_t i = 0; i < columns.items.size(); ++i) {
        const meridane::FieldValue* value = packet.values.find(columns.items[i]);
        // core_item is empty for a frame without a core group, and this comparison is then false
        // for every column. The group is written as one comma-separated text field without
        // brackets; a missing or non-group value gives empty text.
        if (i == columns.core_item) {
            const auto* group = value ? std::get_if<std::vector<double>>(value) : nullptr;
            row.emplace_back(
                group ? format_number_array(*group, {.separator = ",", .brackets = false})
                      : std::string());
        } else {
            // A key absent from the packet leaves a null value, so the row still has one value per
            // item.
            row.push_back(value ? to_value(*value) : Value());
        }
    }
    return row;
}

void ProdLogger::write(const MrdPacket& packet, double timestamp) {
    // Bytes that are not a known frame, and frames whose header has no products log, write
    // nothing.
    if (!packet.frame_header)
        return;
    const auto it = std::find_if(logs_.begin(), logs_.end(), [&](const FrameLog& frame_log) {
        return frame_log.header == *packet.frame_header;
    });
    if (it == logs_.end())
        return;
    // The raw log's current file timestamp, when a source was given, decides which file this
    // record goes to.
    it->log->write(products_row(packet, it->columns), timestamp,
                   file_timestamp_ ? file_timestamp_() : std::nullopt);
}

void ProdLogger::update_cfg(const Map& cfg) {
    // The base takes the full entry, while the children get only the shared folder, prefix and
    // length keys.
    Log::update_cfg(cfg);
    const Map shared = frame_log_cfg(cfg);
    for (auto& frame_log : logs_)
        frame_log.log->update_cfg(shared);
}

void ProdLogger::close() {
    Log::close();
    for (auto& frame_log : logs_)
        frame_log.log->close();
}

void ProdLogger::flush(double now) {
    for (auto& frame_log : logs_)
        frame_log.log->flush(now);
}

void ProdLogger::set_record_sink(RecordSink sink) {
    for (auto& frame_log : logs_)
        frame_log.log->set_record_sink(sink);
}

} // namespace selkora::meridane_log
