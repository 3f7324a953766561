// Calibration of Corvex frame tables: reading and checking the calibration files, light minus
// dark with this instrument's definitions, and the calibration equations applied head by head.
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "corvex/corvex.h"
#include "corvex/dark_correction.h"
#include "corvex/timestamps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvex {
namespace {

// Pads with zeros to at least four digits: 42 gives "0042", while 12345 keeps all five digits.
std::string four_digits(int serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", serial);
    return text;
}

bool has_definition(const meridane::Instrument& codec, const std::string& tag,
                    const std::vector<std::string>& groups) {
    // True when any loaded definition's frame header contains `tag` and its core group is one of
    // `groups`.
    return std::any_of(codec.cal().begin(), codec.cal().end(), [&](const meridane::Parser& p) {
        return p.frame_header.find(tag) != std::string::npos &&
               std::find(groups.begin(), groups.end(), p.core_groupname) != groups.end();
    });
}

meridane::RawValue raw_value(const AuxColumn& column, std::size_t row) {
    // Integer and Time columns both keep their values in `ints`, so both reach the default case.
    switch (column.type) {
    case ColumnType::Double:
        return column.doubles[row];
    case ColumnType::Text:
        return column.texts[row];
    default:
        return column.ints[row];
    }
}

// The column replaced by the fitted values of its field: numbers, or text for the fit types
// that give dates, durations or text.
void fit_column(AuxColumn& column, const meridane::Parser& definition, std::size_t field,
                const std::optional<std::vector<double>>& aint) {
    // COUNT fields and time columns are left exactly as read.
    const std::string& fit = definition.fit_type[field];
    if (fit == "COUNT" || column.type == ColumnType::Time)
        return;
    const std::size_t rows = column.size();
    // Rows whose fit gives no value (monostate) stay NaN.
    std::vector<double> numbers(rows, std::nan(""));
    std::vector<std::string> texts;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::optional<double> row_aint =
            aint ? std::optional<double>((*aint)[r]) : std::nullopt;
        const meridane::FieldValue value = meridane::Instrument::_fit_data(
            raw_value(column, r), fit, definition.cal_coefs[field], row_aint, definition.immersed);
        if (const auto* d = std::get_if<double>(&value))
            numbers[r] = *d;
        else if (const auto* i = std::get_if<std::int64_t>(&value))
            numbers[r] = static_cast<double>(*i);
        else if (const auto* b = std::get_if<bool>(&value))
            numbers[r] = *b ? 1.0 : 0.0;
        else if (!std::holds_alternative<std::monostate>(value)) {
            // The text vector is sized only when the first text result appears. From then on the
            // whole column becomes text, and rows that fitted to numbers are left as empty
            // strings.
            texts.resize(rows);
            texts[r] = meridane::to_text(value);
        }
    }
    // All three stores are cleared so that only the one matching the new type holds data.
    column.ints.clear();
    column.doubles.clear();
    column.texts.clear();
    if (!texts.empty()) {
        column.type = ColumnType::Text;
        column.texts = std::move(texts);
    } else {
        column.type = ColumnType::Double;
        column.doubles = std::move(numbers);
    }
}

// The integration time of every row (s), fitted in place; nullopt without an INTTIME field.
std::optional<std::vector<double>> fit_integration_time(FrameTable& table,
                                                        const meridane::Parser& definition) {
    // Only the first INTTIME field is used; the loop returns as soon as it is fitted.
    for (std::size_t i = 0; i < definition.type.size(); ++i) {
        if (definition.type[i] != "INTTIME")
            continue;
        AuxColumn* column = table.find(definition.key[i]);
        if (!column)
            throw selkora::IndexError("No column " + definition.key[i]);
        // Fitted without a per-row integration time, since this column is that time.
        fit_column(*column, definition, i, std::nullopt);
        if (column->type != ColumnType::Double)
            throw selkora::ValueError("Integration time " + definition.key[i] +
                                      " is not a number.");
        // Returns a copy; the fitted column also stays in the table.
        return column->doubles;
    }
    return std::nullopt;
}

// The irradiance sensor's "E?" channels take the calibration's group name; its fourth channel is
// PAR when the calibration has a PAR field.
void name_irradiance_channels(FrameTable& table, const meridane::Parser& definition) {
    const std::string& group = definition.core_groupname;
    // Only ES or ED definitions rename a table whose group is still "E?". Any other pairing leaves
    // the table unchanged.
    if ((group != "ES" && group != "ED") || table.spectral_group != "E?")
        return;
    const bool has_par =
        std::find(definition.key.begin(), definition.key.end(), "PAR") != definition.key.end();
    if (has_par) {
        // The label compared is the integer channel 3, not a position.
        const auto par = std::find(table.channels.begin(), table.channels.end(), Channel{3});
        if (par != table.channels.end()) {
            const auto c = static_cast<std::size_t>(par - table.channels.begin());
            const std::size_t n = table.channels.size();
            // The new PAR column goes at `spectral_position` and takes channel `c` of every row
            // from the flat spectra.
            AuxColumn& column =
                table.insert_column(table.spectral_position, "PAR", ColumnType::Double);
            for (std::size_t r = 0; r < table.rows(); ++r)
                column.doubles[r] = table.spectra[r * n + c];
            // Closes the gap the channel leaves, row after row in place.
            std::size_t to = 0;
            // Example with n = 4 and c = 3: elements 3, 7, 11, … are skipped, and every other
            // element moves forward.
            for (std::size_t from = 0; from < table.spectra.size(); ++from)
                if (from % n != c)
                    table.spectra[to++] = table.spectra[from];
            table.spectra.resize(to);
            // The label is erased only after compaction, because the loop above needs the old
            // width `n`.
            table.channels.erase(par);
        }
    }
    // The group name is set even when there is no PAR field or no channel 3.
    table.spectral_group = group;
}

// Auxiliary fields with these keys keep their raw values.
constexpr const char* NOT_FITTED[] = {"CRLF_TERMINATOR", "TERMINATOR", "CHECK_SUM"};
// These columns are removed after calibration; removing a missing key is part of the normal path.
constexpr const char* REMOVED[] = {"OTHER_TILT_Y", "OTHER_TILT_X", "TAG",
                                   "SIDE",         "SPEC_MIN",     "SPEC_MAX"};

void calibrate_head(FrameTable& table, const meridane::Parser& definition,
                    const std::function<void(std::size_t rows)>& advance) {
    // Integration time comes first because both the auxiliary and the core fits take it row by
    // row. Channel naming comes next, so a PAR column exists before the auxiliary fields are
    // fitted.
    const auto aint = fit_integration_time(table, definition);
    name_irradiance_channels(table, definition);
    for (const std::size_t i : definition.auxiliary_variables) {
        const std::string& key = definition.key[i];
        if (definition.type[i] == "INTTIME" ||
            std::find(std::begin(NOT_FITTED), std::end(NOT_FITTED), key) != std::end(NOT_FITTED))
            continue;
        if (AuxColumn* column = table.find(key))
            fit_column(*column, definition, i, aint);
    }
    // The core fit uses the fit type of the first core variable for every channel. The fitted
    // values overwrite the row in place.
    if (!definition.core_variables.empty() && !table.channels.empty()) {
        if (!definition.core_cal_coefs)
            throw selkora::ValueError("Calibration " + definition.frame_header +
                                      " has no coefficients.");
        const std::string& fit = definition.fit_type[definition.core_variables.front()];
        for (std::size_t r = 0; r < table.rows(); ++r) {
            const std::optional<double> row_aint =
                aint ? std::optional<double>((*aint)[r]) : std::nullopt;
            const std::vector<double> values = meridane::Instrument::_fit_data(
                table.row(r), fit, *definition.core_cal_coefs, row_aint, definition.immersed);
            std::copy(values.begin(), values.end(), table.row(r).begin());
            // Progress is reported in blocks of 256 rows, plus the remainder. For example, 600
            // rows report 256, 256, then 88.
            if (advance && (r + 1) % 256 == 0)
                advance(256);
        }
        if (advance)
            advance(table.rows() % 256);
        table.integer_counts = false;
        // Channel labels become the parsed ids of the core variables, position by position, or NaN
        // where an id is not a number.
        for (std::size_t c = 0; c < table.channels.size(); ++c)
            table.channels[c] = selkora::parse_double(definition.id[definition.core_variables[c]])
                                    .value_or(std::nan(""));
    }
    for (const char* key : REMOVED)
        table.remove_column(key);
}

// Keys of tables that are already grouped by head rather than by frame header.
bool is_internal_key(std::string_view key) {
    return key == "prt" || key == "stb" || key == "crn";
}

} // namespace

void Corvex::read_calibration(const std::optional<std::filesystem::path>& path, bool immersed) {
    // An explicit path takes precedence over `path_to_cal`.
    const std::optional<std::filesystem::path> source = path ? path : path_to_cal;
    if (!source)
        throw selkora::ValueError("No calibration path.");
    selkora::diag::get("Corvex")->debug("Reading calibration {}", source->string());
    meridane::Instrument::read_calibration({*source}, immersed);
    // Both Lu heads must have a definition, otherwise this throws. A missing ED/ES definition or
    // crn serial only warns.
    if (!has_definition(*this, "Z" + four_digits(prt_head_sn), {"LU"}) ||
        !has_definition(*this, "Z" + four_digits(stb_head_sn), {"LU"}))
        throw selkora::ValueError("Missing or invalid LU calibration.");
    if (!crn_head_sn || !has_definition(*this, "MRDDI4" + four_digits(*crn_head_sn), {"ED", "ES"}))
        warning_handler()("Missing or invalid ED/ES calibration.");
    // The Lu heads always look through water: their immersion coefficients apply.
    std::vector<meridane::Parser> immersed_lu;
    // Immersed copies are collected first and then registered alongside the original definitions.
    for (const meridane::Parser& definition : cal())
        if (is_lu_cal(definition.frame_header) && !definition.immersed) {
            immersed_lu.push_back(definition);
            immersed_lu.back().immersed = true;
        }
    for (meridane::Parser& definition : immersed_lu)
        register_parser(std::move(definition));
    // The simple stray-light matrices come from the calibration's wavelengths.
    ssl_c_.erase("fwhm");
}

FrameTables Corvex::compute_light_minus_dark(FrameTables tables, int dark_smooth_window,
                                             const std::string& dark_method) {
    // Passes this instance and its warning handler to the static light-minus-dark routine.
    return compute_light_minus_dark_static(std::move(tables), dark_smooth_window, dark_method, this,
                                           warning_handler());
}

std::optional<std::string> Corvex::configured_head(std::string_view key) const {
    // Internal keys name their own head, but "crn" only counts when a crn serial is configured.
    if (is_internal_key(key))
        return key == "crn" && !crn_head_sn ? std::nullopt : std::optional<std::string>(key);
    // MRDDI4 keys map to "crn" only when they end in the crn serial.
    if (key.starts_with("MRDDI4"))
        return crn_head_sn && key.ends_with(four_digits(*crn_head_sn))
                   ? std::optional<std::string>("crn")
                   : std::nullopt;
    // Other keys are matched by serial suffix, prt before stb. With prt 1234, "MRDXCZ1234" gives
    // "prt". If both serials are equal, prt wins.
    if (key.ends_with(four_digits(prt_head_sn)))
        return "prt";
    if (key.ends_with(four_digits(stb_head_sn)))
        return "stb";
    return std::nullopt;
}

FrameTables Corvex::drop_unconfigured_heads(FrameTables tables) const {
    FrameTables kept;
    for (auto& [key, table] : tables) {
        // Kept tables keep their keys; every other table is dropped with a warning naming its
        // header.
        if (configured_head(key))
            kept[key] = std::move(table);
        else
            warning_handler()("No calibration for frame header '" + key + "', dropping frame.");
    }
    return kept;
}

FrameTables Corvex::calibrate_heads(FrameTables tables, const std::string& dark_method,
                                    const Progress& progress) {
    format_timestamp(tables);
    tables = drop_unconfigured_heads(std::move(tables));
    std::map<std::string, char> encoding;
    FrameTables heads;
    bool needs_light_minus_dark = false;
    for (auto& [key, table] : tables) {
        // Dereferencing is valid because unconfigured keys were dropped just above.
        const std::string head = *configured_head(key);
        if (is_internal_key(key)) {
            heads[head] = std::move(table);
            // An internal crn table records no encoding, because its header is taken from
            // `map_cal` later.
            if (head != "crn")
                encoding[head] = 'X';
        } else if (head == "crn") {
            heads[head] = std::move(table);
        } else if (key.size() == 10) {
            encoding[head] = key[3];
            if (key[4] == 'C')
                heads[head] = std::move(table);
            else if (key[4] == 'L' || key[4] == 'D')
                needs_light_minus_dark = true;
        }
    }
    // Light and dark tables were not moved in the first pass, so they are still in `tables` here.
    // Only the 'C' results of the subtraction become heads.
    if (needs_light_minus_dark) {
        FrameTables lu;
        for (auto& [key, table] : tables)
            if (key.size() == 10 && (key[4] == 'L' || key[4] == 'D') &&
                configured_head(key) != "crn")
                lu[key] = std::move(table);
        for (auto& [key, table] : compute_light_minus_dark(std::move(lu), 5, dark_method))
            if (key.size() == 10 && key[4] == 'C')
                heads[*configured_head(key)] = std::move(table);
    }
    // Every definition is found before any head is touched.
    std::vector<std::pair<FrameTable*, const meridane::Parser*>> work;
    std::size_t total = 0;
    for (const char* head : {"prt", "stb", "crn"}) {
        FrameTable* table = heads.find(head);
        if (!table)
            continue;
        // A head with no recorded encoding uses 'X'.
        const std::string header =
            std::string(head) == "crn"
                ? *map_cal.at("crn")
                : "MRD" + std::string(1, encoding.count(head) ? encoding.at(head) : 'X') + "CZ" +
                      four_digits(std::string(head) == "prt" ? prt_head_sn : stb_head_sn);
        const meridane::Parser* definition = cal().find(header);
        if (!definition)
            throw selkora::ValueError("Missing calibration " + header);
        work.emplace_back(table, definition);
        total += table->rows();
    }
    std::size_t done = 0;
    const auto advance = [&](std::size_t rows) {
        // Progress is the fraction of rows done across all heads; it is skipped when there are no
        // rows.
        done += rows;
        if (progress && total > 0)
            progress(static_cast<double>(done) / static_cast<double>(total));
    };
    for (const auto& [table, definition] : work)
        calibrate_head(*table, *definition, advance);
    FrameTables ordered;
    // The result always lists heads in the order prt, stb, crn, moved out of `heads`.
    for (const char* head : {"prt", "stb", "crn"})
        if (FrameTable* table = heads.find(head))
            ordered[head] = std::move(*table);
    return ordered;
}

} // namespace corvex
