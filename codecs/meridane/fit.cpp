// Fit types: how a raw value becomes a physical value.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"

#include "common/errors.h"
#include "common/utc_time.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

namespace meridane {
namespace {

// Python's datetime range, years 1 to 9999: a time outside it is not a date.
constexpr double FIRST_SECOND = -62135596800.0;
constexpr double LAST_SECOND = 253402300799.0;

// Throws ParserFitError for a name missing from the fit table.
FitType known_fit(std::string_view name) {
    const auto fit = fit_type_from_name(name);
    if (!fit)
        throw ParserFitError("Fit type " + std::string(name) + " not supported.");
    return *fit;
}

// Marked noreturn so that the default branch of with_numeric_fit needs no return value.
[[noreturn]] void unsupported(std::string_view name) {
    throw ParserFitError("Fit type " + std::string(name) + " not supported.");
}

// The coefficients a fit type reads; `im` only matters for an immersed sensor.
std::size_t coefficients_needed(FitType fit, bool immersed) {
    // The count covers the highest coefficient index numeric_fit reads. OPTIC2 reads c0 and c1,
    // plus c2 when immersed. OPTIC3 reads c3, which also covers c2. POLYF reads c0. POLYU reads
    // only as many as it is given.
    switch (fit) {
    case FitType::OPTIC2:
    case FitType::POW10:
        return immersed ? 3 : 2;
    case FitType::OPTIC3:
        return 4;
    case FitType::POLYF:
        return 1;
    default:
        return 0;
    }
}

void require_coefficients(FitType fit, std::string_view name, std::size_t available,
                          bool immersed) {
    const std::size_t needed = coefficients_needed(fit, immersed);
    if (available < needed)
        throw ParserError("Fit type " + std::string(name) + " needs " + std::to_string(needed) +
                          " calibration coefficients, found " + std::to_string(available));
}

// Only OPTIC3 divides by the integration time; the 1.0 returned for every other fit is never read.
double integration_time(FitType fit, std::optional<double> aint) {
    if (fit != FitType::OPTIC3)
        return 1.0;
    if (!aint)
        throw ParserError("Fit type OPTIC3 needs an INTTIME field");
    return *aint;
}

// One element of the numeric fit F; `c(k)` is coefficient k of this element, `count` how many
// there are. F is a template argument so that the array form runs one tight loop per fit type.
template <FitType F, typename Coefficient>
double numeric_fit(double v, Coefficient c, std::size_t count, double aint, bool immersed) {
    // Lazy, so coefficient 2 is read only for an immersed sensor.
    const auto im = [&] { return immersed ? c(2) : 1.0; };
    if constexpr (F == FitType::COUNT) {
        return v;
    } else if constexpr (F == FitType::OPTIC2) {
        // For example, v = 1000, c0 = 200 and c1 = 0.5 give 400.
        return im() * c(1) * (v - c(0));
    } else if constexpr (F == FitType::OPTIC3) {
        return im() * c(1) * (v - c(0)) * (c(3) / aint);
    } else if constexpr (F == FitType::POW10) {
        return im() * std::pow(10.0, (v - c(0)) / c(1));
    } else if constexpr (F == FitType::POLYU) {
        double result = 0;
        // Horner's rule with c(k) as the coefficient of v^k. For c = 1, 2, 3 and v = 2: 3, then
        // 3*2+2 = 8, then 8*2+1 = 17.
        for (std::size_t k = count; k-- > 0;)
            result = result * v + c(k);
        return result;
    } else if constexpr (F == FitType::POLYF) {
        // The product c0·(v−c1)·(v−c2)…; with a single coefficient the result is c0.
        double result = c(0);
        for (std::size_t k = 1; k < count; ++k)
            result *= v - c(k);
        return result;
    } else if constexpr (F == FitType::GPSTIME) {
        // Converts hhmmss to hours: 123045 gives 12 + 30/60 + 45/3600 = 12.5125.
        const double hh = std::trunc(v / 10000);
        const double mm = std::trunc((v - hh * 10000) / 100);
        return hh + mm / 60 + (v - hh * 10000 - mm * 100) / 3600;
    } else {
        static_assert(F == FitType::GPSPOS);
        // Converts dddmm.mm to degrees: 4530.6 gives 45 + 30.6/60 = 45.51.
        const double d = std::trunc(v / 100);
        return d + (v - 100 * d) / 60;
    }
}

// Calls `apply` with the numeric fit type as a compile-time constant.
template <typename Apply> auto with_numeric_fit(FitType fit, std::string_view name, Apply apply) {
    // Only the eight fits listed here are numeric. Any other fit, such as OPTIC1, DELIMITER or
    // THERM1, throws ParserFitError.
    switch (fit) {
    case FitType::COUNT:
        return apply(std::integral_constant<FitType, FitType::COUNT>{});
    case FitType::OPTIC2:
        return apply(std::integral_constant<FitType, FitType::OPTIC2>{});
    case FitType::OPTIC3:
        return apply(std::integral_constant<FitType, FitType::OPTIC3>{});
    case FitType::POW10:
        return apply(std::integral_constant<FitType, FitType::POW10>{});
    case FitType::POLYU:
        return apply(std::integral_constant<FitType, FitType::POLYU>{});
    case FitType::POLYF:
        return apply(std::integral_constant<FitType, FitType::POLYF>{});
    case FitType::GPSTIME:
        return apply(std::integral_constant<FitType, FitType::GPSTIME>{});
    case FitType::GPSPOS:
        return apply(std::integral_constant<FitType, FitType::GPSPOS>{});
    default:
        unsupported(name);
    }
}

// The error message depends on the fit, so the caller learns which data types that fit accepts.
double number_for(const RawValue& value, FitType fit, std::string_view name) {
    if (const auto number = raw_number(value))
        return *number;
    switch (fit) {
    case FitType::GPSTIME:
    case FitType::GPSPOS:
    case FitType::DDMM:
    case FitType::HHMMSS:
        throw ParserTypeError("Valid data types for " + std::string(name) + " are BF, BD, and AF.");
    case FitType::DDMMYY:
        throw ParserTypeError("Valid data types for OPTIC1 are BU, BS, and AI.");
    default:
        throw ParserTypeError("All data types are valid with " + std::string(name) +
                              ", except AS.");
    }
}

const std::string& text_for(const RawValue& value, std::string_view name) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    throw ParserTypeError("The only valid data type for " + std::string(name) + " is AS.");
}

// Values beyond this cannot be converted to whole numbers without overflow.
void require_finite_whole(double v) {
    // NaN fails the < test, so the negation rejects NaN as well as infinities and large values.
    if (!(std::fabs(v) < 1e15))
        throw selkora::ValueError("Invalid value: " + std::to_string(v));
}

// For example, 4530.5 gives d = 45, m = 30 and s = trunc(0.5·60) = 30, which reads "45 30' 30''".
std::string degrees_minutes_seconds(double v) {
    require_finite_whole(v);
    const auto d = static_cast<long long>(std::trunc(v / 100));
    const auto m = static_cast<long long>(std::trunc(v - 100.0 * static_cast<double>(d)));
    const auto s = static_cast<long long>(
        std::trunc((v - 100.0 * static_cast<double>(d) - static_cast<double>(m)) * 60));
    return std::to_string(d) + " " + std::to_string(m) + "' " + std::to_string(s) + "''";
}

Duration hours_minutes_seconds(double v) {
    const double hh = std::trunc(v / 10000);
    const double mm = std::trunc((v - hh * 10000) / 100);
    // For example, 123045 gives 12·3600 + 30·60 + 45 = 45045 seconds. Fractional seconds are kept,
    // with no whole-number check.
    return Duration(hh * 3600 + mm * 60 + (v - hh * 10000 - mm * 100));
}

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Day, month and two-digit year; years 80 to 99 are 1980 to 1999, the others 2000 to 2079,
// as GPS receivers report them.
CalendarDate day_month_year(double v) {
    // For example, 150623 gives 15, 6 and 2023, and 290280 gives 29 February 1980, which is valid
    // because 1980 is a leap year. Negative values fail the range checks.
    require_finite_whole(v);
    const auto whole = static_cast<long long>(std::trunc(v));
    const long long dd = whole / 10000;
    const long long mm = (whole - dd * 10000) / 100;
    const long long yy = whole - dd * 10000 - mm * 100;
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = static_cast<int>(yy >= 80 ? 1900 + yy : 2000 + yy);
    const bool valid = yy >= 0 && mm >= 1 && mm <= 12 && dd >= 1 &&
                       dd <= DAYS[mm - 1] + (mm == 2 && is_leap(year) ? 1 : 0);
    if (!valid)
        throw selkora::ValueError("Invalid date: " + std::to_string(whole));
    return {year, static_cast<int>(mm), static_cast<int>(dd)};
}

std::string utc_text(double seconds) {
    // The negated test also rejects NaN before the value is formatted.
    if (!(seconds >= FIRST_SECOND && seconds <= LAST_SECOND))
        throw selkora::ValueError("Invalid time: " + std::to_string(seconds));
    return selkora::format_utc(seconds, "%y-%m-%d %H.%M.%S");
}

double gps_mode(const std::string& mode) {
    static constexpr std::string_view MODES = "ADEMSN";
    // A single letter gives its 1-based position in MODES, so "E" gives 3. Any other text gives 0.
    const std::size_t i = mode.size() == 1 ? MODES.find(mode[0]) : std::string_view::npos;
    return i == std::string_view::npos ? 0.0 : static_cast<double>(i + 1);
}

double hemisphere(const std::string& text) {
    if (text == "N" || text == "E")
        return 1.0;
    if (text == "S" || text == "W")
        return -1.0;
    return 0.0;
}

// Each alternative of the raw value becomes the matching FieldValue, with no numeric conversion.
FieldValue unchanged(const RawValue& value) {
    return std::visit([](const auto& v) { return FieldValue(v); }, value);
}

} // namespace

FieldValue Instrument::_fit_data(const RawValue& value, std::string_view fit_type,
                                 const std::vector<double>& cal_coefs, std::optional<double> aint,
                                 bool immersed) {
    // Fits that are not formulas are answered directly by this switch. The remaining fits go to
    // with_numeric_fit, which throws for any fit it does not list.
    const FitType fit = known_fit(fit_type);
    switch (fit) {
    case FitType::NONE:
        return std::monostate{};
    case FitType::COUNT:
        return unchanged(value);
    case FitType::GPSHEMI:
        return hemisphere(text_for(value, fit_type));
    case FitType::GPSMODE:
        return gps_mode(text_for(value, fit_type));
    case FitType::GPSSTATUS:
        return text_for(value, fit_type) == "A";
    case FitType::DDMM:
        return degrees_minutes_seconds(number_for(value, fit, fit_type));
    case FitType::HHMMSS:
        return hours_minutes_seconds(number_for(value, fit, fit_type));
    case FitType::DDMMYY:
        return day_month_year(number_for(value, fit, fit_type));
    case FitType::TIME2:
        return utc_text(number_for(value, fit, fit_type));
    default:
        break;
    }
    return with_numeric_fit(fit, fit_type, [&](auto f) -> FieldValue {
        // Coefficients are checked before the value, so a short coefficient list is reported even
        // for a value of the wrong type.
        require_coefficients(fit, fit_type, cal_coefs.size(), immersed);
        const double v = number_for(value, fit, fit_type);
        const auto c = [&](std::size_t k) { return cal_coefs[k]; };
        return numeric_fit<decltype(f)::value>(v, c, cal_coefs.size(), integration_time(fit, aint),
                                               immersed);
    });
}

// Row k of cal_coefs holds coefficient k for every value, and each row must have one entry per
// value. Value i reads its coefficient k from rows[k][i].
std::vector<double> Instrument::_fit_data(std::span<const double> values, std::string_view fit_type,
                                          const CoefficientMatrix& cal_coefs,
                                          std::optional<double> aint, bool immersed) {
    const FitType fit = known_fit(fit_type);
    std::vector<double> result(values.size());
    with_numeric_fit(fit, fit_type, [&](auto f) {
        require_coefficients(fit, fit_type, cal_coefs.size(), immersed);
        std::vector<const double*> rows;
        for (const auto& row : cal_coefs) {
            if (row.size() != values.size())
                throw ParserError("Calibration coefficients do not match the " +
                                  std::to_string(values.size()) + " values of the group");
            rows.push_back(row.data());
        }
        // Computed once, outside the loop, because it is the same for every value.
        const double t = integration_time(fit, aint);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto c = [&](std::size_t k) { return rows[k][i]; };
            result[i] = numeric_fit<decltype(f)::value>(values[i], c, rows.size(), t, immersed);
        }
        // The return value is unused and serves only to give with_numeric_fit one return type; the
        // results go into result.
        return 0;
    });
    return result;
}

} // namespace meridane
