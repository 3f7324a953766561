/*
 * Implements the bookkeeping and completion of a frame definition. `add_field` appends one entry
 * to each parallel list. `complete` then derives the fixed layout or checks variable-length data
 * types, places the checksum, builds the core, unusable and auxiliary groups with their
 * coefficient matrices, and checks each fit type against its data type. The renaming of
 * NMEA_CHECKSUM must come before `locate_check_sum`, which looks only for CHECK_SUM. `to_string`
 * renders the result as text.
 */
#include "codecs/meridane/parser.h"

#include "codecs/meridane/errors.h"

#include <algorithm>
#include <sstream>

namespace meridane {
namespace {

// Renders "[a, b]" with `show` applied to each item; an empty list gives "[]".
template <typename T, typename Show> std::string list_text(const std::vector<T>& items, Show show) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += show(items[i]);
    }
    return text + "]";
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

std::string length_text(const std::optional<int>& length) {
    return length ? std::to_string(*length) : std::string("None");
}

// Coefficient-major matrix of the fields at `indices`; every field must have as many
// coefficients as the first.
CoefficientMatrix group_coefficients(const Parser& p, const std::vector<std::size_t>& indices) {
    // `indices` must not be empty, and both callers check this. Example: coefficients [a0,a1] and
    // [b0,b1] become rows [[a0,b0],[a1,b1]]; a field with a different count throws ParserError.
    const std::size_t count = p.cal_coefs[indices.front()].size();
    CoefficientMatrix rows(count, std::vector<double>(indices.size()));
    for (std::size_t j = 0; j < indices.size(); ++j) {
        const auto& coefficients = p.cal_coefs[indices[j]];
        if (coefficients.size() != count)
            throw ParserError("Calibration coefficient count differs between " +
                              p.key[indices.front()] + " and " + p.key[indices[j]]);
        for (std::size_t k = 0; k < count; ++k)
            rows[k][j] = coefficients[k];
    }
    return rows;
}

bool one_of(const std::string& value, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return value == n; });
}

} // namespace

Parser::Parser(const std::filesystem::path& path, bool immersed, const WarningHandler& warn)
    : immersed(immersed) {
    read(path, warn);
}

void Parser::add_field(const std::string& field_type, const std::string& field_id,
                       const std::string& field_units, std::optional<int> length,
                       const std::string& code, const std::string& fit,
                       std::vector<double> coefficients) {
    type.push_back(field_type);
    id.push_back(field_id);
    // Example: type "T" with id "1" gives key "T_1"; type "T" with id "NONE" gives key "T".
    key.push_back(field_id == "NONE" ? field_type : field_type + "_" + field_id);
    units.push_back(field_units);
    field_length.push_back(length);
    data_type.push_back(code);
    // 1 when the field has coefficients, 0 otherwise.
    cal_nlines.push_back(coefficients.empty() ? 0 : 1);
    fit_type.push_back(fit);
    cal_coefs.push_back(std::move(coefficients));
}

void Parser::complete() {
    if (variable_frame_length)
        check_variable_length_types();
    else
        layout_fixed_fields();
    rename_nmea_checksum();
    if (!variable_frame_length)
        locate_check_sum();
    build_groups();
    check_fit_types();
}

// `frame_length` is added to, not reset, so it must start at zero; `frame_fmt` is rebuilt from
// scratch. Every field needs a length, or CalibrationFileError is thrown.
void Parser::layout_fixed_fields() {
    frame_nfields = static_cast<int>(key.size());
    frame_fmt.elements.clear();
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (!field_length[i])
            throw CalibrationFileError("Field length must be an integer for fixed length frames.");
        frame_length += *field_length[i];
        frame_fmt.elements.push_back(byte_decoder(data_type[i], *field_length[i]));
    }
}

// The codes must match exactly, so a code with a size suffix is refused here.
void Parser::check_variable_length_types() const {
    for (const auto& code : data_type)
        if (!one_of(code, {"AS", "AI", "AF"}))
            throw ParserTypeError("Invalid data type " + code + " for variable frame length.");
}

// Only the first NMEA_CHECKSUM field is renamed; it becomes CHECK_SUM with data type AI16.
void Parser::rename_nmea_checksum() {
    const auto it = std::find(key.begin(), key.end(), "NMEA_CHECKSUM");
    if (it == key.end())
        return;
    const auto i = static_cast<std::size_t>(it - key.begin());
    type[i] = "CHECK";
    id[i] = "SUM";
    key[i] = "CHECK_SUM";
    data_type[i] = "AI16";
}

// Stores the checksum's start as a negative offset from the frame end. Example: a 2-byte checksum
// followed by a 2-byte terminator gives -4. The terminator is sought by id first, then by type; a
// missing length counts as zero.
void Parser::locate_check_sum() {
    const auto check = std::find(key.begin(), key.end(), "CHECK_SUM");
    if (check == key.end())
        return;
    int index = -field_length[static_cast<std::size_t>(check - key.begin())].value_or(0);
    auto terminator = std::find(id.begin(), id.end(), "TERMINATOR");
    std::size_t t = static_cast<std::size_t>(terminator - id.begin());
    if (terminator == id.end())
        t = static_cast<std::size_t>(std::find(type.begin(), type.end(), "TERMINATOR") -
                                     type.begin());
    if (t < type.size())
        index -= field_length[t].value_or(0);
    check_sum_index = index;
}

// Non-core types go to auxiliary; core types with fit NONE go to unusable; the rest go to core.
// Each group's name comes from its first member's type, with "_RAW" added for unusable. The
// matrices are reset first so that an empty group leaves none.
void Parser::build_groups() {
    core_variables.clear();
    unusable_variables.clear();
    auxiliary_variables.clear();
    for (std::size_t i = 0; i < type.size(); ++i) {
        if (!is_core_variable_type(type[i]))
            auxiliary_variables.push_back(i);
        else if (fit_type[i] == "NONE")
            unusable_variables.push_back(i);
        else
            core_variables.push_back(i);
    }
    core_groupname = core_variables.empty() ? "" : type[core_variables.front()];
    unusable_groupname =
        unusable_variables.empty() ? "" : type[unusable_variables.front()] + "_RAW";
    core_cal_coefs.reset();
    unusable_cal_coefs.reset();
    if (!core_variables.empty())
        core_cal_coefs = group_coefficients(*this, core_variables);
    if (!unusable_variables.empty())
        unusable_cal_coefs = group_coefficients(*this, unusable_variables);
}

// Each field is checked in turn. The pairing rules come first, so fit OPTIC1 with data type BF
// throws ParserTypeError; an unknown fit type then throws ParserFitError. Codes are matched
// exactly.
void Parser::check_fit_types() const {
    for (std::size_t i = 0; i < fit_type.size(); ++i) {
        const std::string& fit = fit_type[i];
        const std::string& code = data_type[i];
        if (one_of(fit, {"OPTIC1", "DDMMYY"}) && !one_of(code, {"BU", "BS", "AI"}))
            throw ParserTypeError("Valid data types for OPTIC1 are BU, BS, and AI.");
        if (one_of(fit, {"GPSTIME", "GPSPOS", "DDMM", "HHMMSS"}) &&
            !one_of(code, {"BF", "BD", "AF"}))
            throw ParserTypeError("Valid data types for " + fit + " are BF, BD, and AF.");
        if (one_of(fit, {"OPTIC2", "OPTIC3", "THERM1", "POW10", "POLYU", "POLYF", "TIME2"}) &&
            code == "AS")
            throw ParserTypeError("All data types are valid with " + fit + ", except AS.");
        if (one_of(fit, {"GPSHEMI", "GPSMODE", "GPSSTATUS"}) && code != "AS")
            throw ParserTypeError("The only valid data type for " + fit + " is AS.");
        if (!fit_type_from_name(fit))
            throw ParserFitError("Fit type " + fit + " not supported.");
    }
}

std::string Parser::to_string() const {
    std::ostringstream out;
    out << frame_header << "\n";
    out << "\tInstrument: " << instrument << "\n";
    out << "\tSerial number: " << sn << "\n";
    out << "\tNumber of fields: " << frame_nfields << "\n";
    out << "\tVariable frame length: " << (variable_frame_length ? "True" : "False") << "\n";
    out << "\tFrame length (in bytes): " << frame_length << "\n";
    out << "\tVariables type: " << list_text(type, quoted) << "\n";
    out << "\tVariables id: " << list_text(id, quoted) << "\n";
    out << "\tVariables units: " << list_text(units, quoted) << "\n";
    out << "\tVariables fit type:" << list_text(fit_type, quoted) << "\n";
    out << "\tVariables field length: " << list_text(field_length, length_text) << "\n";
    out << "\tVariables data type: " << list_text(data_type, quoted) << "\n";
    out << "\tVariables frame format: " << frame_fmt.to_string() << "\n";
    return out.str();
}

} // namespace meridane
