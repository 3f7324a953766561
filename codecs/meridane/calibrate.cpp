// Turning one frame's raw values into physical values, with the terminator and checksum checks.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"

namespace meridane {
namespace {

// Throws ParserDecodeError naming the field when the frame yielded fewer values than the parser
// defines. Every raw lookup below goes through here.
inline const RawValue& raw_at(const std::vector<RawValue>& raw, const Parser& parser,
                              std::size_t i) {
    if (i >= raw.size())
        throw ParserDecodeError("No value for field " + parser.key[i]);
    return raw[i];
}

std::optional<double> integration_time(const std::vector<RawValue>& raw, const Parser& parser) {
    // Only the first field of type INTTIME is used, and it is fitted without an integration time
    // of its own.
    for (std::size_t i = 0; i < parser.type.size(); ++i) {
        if (parser.type[i] != "INTTIME")
            continue;
        const FieldValue value =
            Instrument::_fit_data(raw_at(raw, parser, i), parser.fit_type[i], parser.cal_coefs[i],
                                  std::nullopt, parser.immersed);
        if (const auto* d = std::get_if<double>(&value))
            return *d;
        if (const auto* n = std::get_if<std::int64_t>(&value))
            return static_cast<double>(*n);
        // A fitted value that is neither a double nor an integer gives no integration time, and so
        // does a parser with no INTTIME field.
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<double> core_values(const std::vector<RawValue>& raw, const Parser& parser) {
    std::vector<double> values(parser.core_variables.size());
    for (std::size_t j = 0; j < values.size(); ++j) {
        const std::size_t i = parser.core_variables[j];
        // Each core field must hold a number; any other raw value raises ParserTypeError naming
        // the fit type.
        const auto number = raw_number(raw_at(raw, parser, i));
        if (!number)
            throw ParserTypeError("All data types are valid with " + parser.fit_type[i] +
                                  ", except AS.");
        values[j] = *number;
    }
    return values;
}

// Adds the auxiliary fields to `values` and returns whether the terminator and checksum held.
bool add_auxiliary(const std::vector<RawValue>& raw, const Parser& parser,
                   std::optional<std::string_view> frame, std::optional<double> aint,
                   ValueMap& values) {
    bool valid = true;
    // Terminator and checksum checks apply only to fixed-length frames.
    const bool fixed = !parser.variable_frame_length;
    for (const std::size_t i : parser.auxiliary_variables) {
        const std::string& key = parser.key[i];
        // Terminator fields are checked but never added to `values`. With variable-length frames
        // they are skipped entirely.
        if (key == "CRLF_TERMINATOR" || parser.type[i] == "TERMINATOR") {
            if (!fixed)
                continue;
            const RawValue& value = raw_at(raw, parser, i);
            if (key == "CRLF_TERMINATOR") {
                const auto* n = std::get_if<std::int64_t>(&value);
                // The CRLF terminator must be the integer 3338. Other terminators must equal
                // frame_terminator, or the empty string when it is unset.
                valid = valid && n && *n == 3338;
            } else {
                const auto* text = std::get_if<std::string>(&value);
                valid = valid && text && *text == parser.frame_terminator.value_or("");
            }
            continue;
        }
        const RawValue& value = raw_at(raw, parser, i);
        // The checksum is checked only when the frame text is given, at check_sum_index or -3 by
        // default. The checksum field itself is still fitted and added.
        if (key == "CHECK_SUM" && fixed && frame) {
            const auto* n = std::get_if<std::int64_t>(&value);
            const int index = parser.check_sum_index.value_or(-3);
            valid = valid && n && *n == Instrument::compute_check_sum(*frame, index);
        }
        // `valid` only ever goes from true to false, and the loop goes on, so every auxiliary
        // field is added even after a failed check.
        values.add(key, Instrument::_fit_data(value, parser.fit_type[i], parser.cal_coefs[i], aint,
                                              parser.immersed));
    }
    return valid;
}

} // namespace

CalibratedFrame Instrument::calibrate(const std::vector<RawValue>& raw, const Parser& parser,
                                      std::optional<std::string_view> frame,
                                      std::optional<bool> flag_get_auxiliary_variables) {
    // Computed first because both the core fit and the auxiliary fits use it.
    const std::optional<double> aint = integration_time(raw, parser);
    ValueMap values;
    const bool has_core = !parser.core_variables.empty();
    if (has_core) {
        const std::vector<double> counts = core_values(raw, parser);
        // Empty matrix passed when core_cal_coefs is unset. It is static so the reference outlives
        // this call.
        static const CoefficientMatrix no_coefficients;
        const CoefficientMatrix& coefficients =
            parser.core_cal_coefs ? *parser.core_cal_coefs : no_coefficients;
        // All core fields are fitted together under one group name, using the fit type of the
        // first core field.
        values.add(parser.core_groupname,
                   _fit_data(counts, parser.fit_type[parser.core_variables.front()], coefficients,
                             aint, parser.immersed));
    }
    // Without an explicit flag, auxiliaries are read only when there are no core variables.
    // Skipping them gives NotChecked, because no check ran.
    if (!flag_get_auxiliary_variables.value_or(!has_core))
        return {std::move(values), Validity::NotChecked};
    const bool valid = add_auxiliary(raw, parser, frame, aint, values);
    return {std::move(values), valid ? Validity::Valid : Validity::Invalid};
}

} // namespace meridane
