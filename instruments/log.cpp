#include "instruments/log.h"

#include "common/csv_field.h"
#include "common/errors.h"
#include "common/utc_time.h"

#include <algorithm>

namespace selkora {
namespace {

// The header's names and units come from the configuration: quoted by the values' rule, so
// that a name holding a comma keeps the columns in place.
std::string join(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            text += ',';
        append_csv_field(text, items[i]);
    }
    return text;
}

// A text value may hold the separator, a quote or a line break: it is quoted so that the record
// keeps its columns. Numbers, booleans, plain text and a spread column are written as they come.
void append_field(std::string& line, const Value& value, const std::string& field, bool spread) {
    if (value.is_text() && !spread)
        append_csv_field(line, field);
    else
        line += field;
}

} // namespace

Log::Log(Map& cfg, NewFileSignal signal_new_file)
    : Log(cfg, std::move(signal_new_file), "Log", "csv") {}

Log::Log(Map& cfg, NewFileSignal signal_new_file, std::string component, std::string file_ext)
    : LogFile(cfg, std::move(signal_new_file), std::move(component), std::move(file_ext)) {}

void Log::write_header() {
    write_bytes(header_text());
}

std::string Log::header_text() const {
    if (variable_names().empty())
        return {};
    return "time," + join(variable_names()) + "\nyyyy/mm/dd HH:MM:SS.fff," +
           join(variable_units()) + "\n";
}

std::string Log::format_record(const List& data, double timestamp) const {
    std::string line = format_utc_millis(timestamp);
    line += ',';
    if (variable_precision().empty()) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (i)
                line += ',';
            append_field(line, data[i], data[i].to_text(), i == spread_column_);
        }
    } else {
        const auto& formats = precision_formats();
        const std::size_t n = std::min(formats.size(), data.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (i)
                line += ',';
            if (!formats[i])
                throw ValueError("Invalid format '" + variable_precision()[i] + "'");
            std::string field;
            formats[i]->append_to(field, data[i]);
            append_field(line, data[i], field, i == spread_column_);
        }
    }
    line += '\n';
    return line;
}

void Log::write(const List& data, double timestamp, std::optional<double> file_timestamp) {
    // Format first, so a value its format refuses leaves the file untouched.
    const std::string record = format_record(data, timestamp);
    roll_over_if_needed(file_timestamp.value_or(timestamp));
    write_bytes(record);
    if (record_sink_)
        record_sink_(record);
}

} // namespace selkora
