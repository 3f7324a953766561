/*
 * Turns NMEA sentences into one row of configured variables. setup builds, for each known sentence
 * type, where each variable's value sits: a field index found by name, a latitude or longitude
 * computed from the position fields, or absent. parse looks up the sentence's type and reads each
 * variable through that table, filling missing values by type. handle_data sends the numeric
 * variables to the time-series plot and writes the products log. setup must run before parse,
 * since both the variable types and the lookup table come from it.
 */
#include "instruments/nmea.h"

#include "codecs/nmea/sentence_fields.h"
#include "common/errors.h"
#include "common/number_text.h"

#include <cmath>

namespace selkora {

const std::vector<std::string> NMEA::REQUIRED_CFG_FIELDS = {
    "model",        "serial_number",  "module",         "log_path",       "log_raw",
    "log_products", "variable_names", "variable_types", "variable_units", "variable_precision"};

namespace {

// A variable named latitude or longitude maps to the computed position only on types that carry
// one. Otherwise the first field of that name gives the index, and ABSENT if there is none.
int source_of(const nmea::SentenceType& type, const std::string& name) {
    if (type.has_position && name == "latitude")
        return NMEA::LATITUDE;
    if (type.has_position && name == "longitude")
        return NMEA::LONGITUDE;
    for (std::size_t i = 0; i < type.fields.size(); ++i)
        if (type.fields[i] == name)
            return static_cast<int>(i);
    return NMEA::ABSENT;
}

// A listed field past the sentence's end is empty text.
std::string_view field_at(const nmea::Sentence& sentence, int index) {
    // ABSENT and the position markers are negative, so they also give empty text here.
    const auto i = static_cast<std::size_t>(index);
    return index >= 0 && i < sentence.fields.size() ? sentence.fields[i] : std::string_view();
}

} // namespace

NMEA::NMEA(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "NMEA") {
    default_serial_baudrate = 4800;
    default_serial_timeout = 10;
}

void NMEA::setup(const Map& cfg) {
    Map entry = cfg;
    // Sentences are split on CRLF, and variable_columns is removed before the base setup sees the
    // entry.
    entry["terminator"] = Bytes{"\r\n"};
    entry.erase("variable_columns");
    Instrument::setup(entry);
    numeric_.clear();
    std::vector<std::string> legend;
    for (std::size_t i = 0; i < variable_types_.size(); ++i) {
        // Only int and float variables are plotted, and their names form the initial legend
        // selection.
        const bool numeric = variable_types_[i] == "int" || variable_types_[i] == "float";
        numeric_.push_back(numeric);
        if (numeric)
            legend.push_back(variable_names_[i]);
    }
    widget_active_timeseries_variables_selected = std::move(legend);
    sources_.clear();
    for (const auto& type : nmea::sentence_types()) {
        TypeSources& sources = sources_[std::string(type.type)];
        for (const auto& name : variable_names_)
            sources.variables.push_back(source_of(type, name));
        // Each type also records where the raw latitude and longitude parts and their hemisphere
        // letters sit, looked up by those field names.
        sources.lat = source_of(type, "lat");
        sources.lat_dir = source_of(type, "lat_dir");
        sources.lon = source_of(type, "lon");
        sources.lon_dir = source_of(type, "lon_dir");
    }
}

Value NMEA::missing_value(std::size_t variable) const {
    const std::string& type = variable_types_[variable];
    // A missing string is the text "nan" and a missing number is NaN; any other type throws.
    if (type == "str")
        return std::string("nan");
    if (type == "int" || type == "float")
        return NAN;
    throw ValueError("Variable type not supported.");
}

Value NMEA::field_value(const nmea::Sentence& sentence, const TypeSources& sources,
                        std::size_t variable) const {
    const std::string& type = variable_types_[variable];
    const int source = sources.variables[variable];
    if (source == ABSENT)
        return missing_value(variable);
    if (source == LATITUDE || source == LONGITUDE) {
        const bool latitude = source == LATITUDE;
        const double degrees = nmea::degrees(
            field_at(sentence, latitude ? sources.lat : sources.lon),
            field_at(sentence, latitude ? sources.lat_dir : sources.lon_dir), latitude);
        if (type == "str")
            return format_double(degrees);
        // An integer truncates toward zero, so -33.9 gives -33; a position that cannot be computed
        // stays NaN.
        if (type == "int")
            return std::isfinite(degrees) ? Value(static_cast<std::int64_t>(degrees)) : Value(NAN);
        if (type == "float")
            return degrees;
        throw ValueError("Variable type not supported.");
    }
    const std::string_view text = field_at(sentence, source);
    // A string variable keeps an empty field as empty text, whereas a number with an empty field
    // becomes its missing value.
    if (type == "str")
        return std::string(text);
    if (text.empty())
        return missing_value(variable);
    return parse_typed_field(text, type);
}

List NMEA::parse(std::string_view packet) {
    // A sentence that fails to parse throws with the parser's reason; sentence_ is reused from
    // call to call.
    if (const char* reason = nmea::parse_sentence(packet, sentence_))
        throw ValueError(std::string("Invalid NMEA sentence: ") + reason);
    const auto found = sources_.find(sentence_.type());
    List row;
    row.reserve(variable_types_.size());
    for (std::size_t i = 0; i < variable_types_.size(); ++i)
        row.push_back(found == sources_.end() ? missing_value(i)
                                              : field_value(sentence_, found->second, i));
    return row;
}

void NMEA::handle_data(const List& data, double timestamp) {
    std::vector<double> plotted;
    for (std::size_t i = 0; i < data.size(); ++i)
        if (numeric_[i])
            plotted.push_back(data[i].is_number() ? data[i].as_double() : NAN);
    if (!plotted.empty())
        emit signal().new_ts_data(std::move(plotted), timestamp);
    if (log_prod_enabled_ && log_active()) {
        // A record is counted here only when raw logging is off.
        if (write_products(data, timestamp) && !log_raw_enabled_)
            count_logged();
    }
}

} // namespace selkora
