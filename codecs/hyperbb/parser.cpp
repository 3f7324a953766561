/*
 * Implements HyperBBParser. Construction picks one of three line layouts by name and loads the
 * temperature calibration before the plaque calibration. The plaque load is checked against the
 * temperature wavelengths and uses the temperature polynomials to fold a coefficient into mu_.
 * Construction then sets the angle to 135 to derive Xp. parse splits a whitespace-separated line
 * into numbers in the layout's field order. calibrate takes such a vector, forms per-channel
 * signal ratios, subtracts dark values interpolated over PMT gain and wavelength, and scales them
 * by gain and temperature factors. It then keeps the highest usable channel and turns it into
 * beta_u and bb. Format holds each layout's names, type names, precisions and the positions
 * calibrate reads; the three instances are statics shared by every parser.
 */
#include "codecs/hyperbb/parser.h"

#include "codecs/hyperbb/mat_file.h"
#include "common/errors.h"
#include "common/number_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hyperbb {

using selkora::ValueError;

namespace {

// Spacing of the temperature grid on which the cal_t_coef_ polynomials are sampled;
// compute_temperature_coefficients interpolates linearly between these samples rather than
// evaluating at the exact temperature.
constexpr double TEMPERATURE_STEP = 0.1;
// The grid reaches one step past the highest temperature (within rounding).
constexpr double TEMPERATURE_MARGIN = 0.1001;
// Caps the span of temperatures, which bounds the grid at 10002 points: ceil(1000.1001 / 0.1).
constexpr double MAX_TEMPERATURE_SPAN = 1000;

// How parse reads a field: integer and real text become numbers, text fields become NaN.
enum class FieldType { integer, real, text };

struct Field {
    const char* name;
    FieldType type;
};

// Short aliases that keep the field tables compact; type_name compares against them too.
constexpr FieldType I = FieldType::integer, R = FieldType::real, T = FieldType::text;

// Legacy lines have 30 fields in token order; calibrate finds the ones it reads by name through
// Format, so this order is the order of tokens on a line.
const std::vector<Field> LEGACY_FIELDS = {
    {"ScanIdx", I},   {"DataIdx", I},   {"Date", T},       {"Time", T},       {"StepPos", I},
    {"wl", I},        {"LedPwr", I},    {"PmtGain", I},    {"NetSig1", I},    {"SigOn1", R},
    {"SigOn1Std", R}, {"RefOn", R},     {"RefOnStd", R},   {"SigOff1", R},    {"SigOff1Std", R},
    {"RefOff", R},    {"RefOffStd", R}, {"SigOn2", R},     {"SigOn2Std", R},  {"SigOn3", R},
    {"SigOn3Std", R}, {"SigOff2", R},   {"SigOff2Std", R}, {"SigOff3", R},    {"SigOff3Std", R},
    {"LedTemp", R},   {"WaterTemp", R}, {"Depth", R},      {"Saturation", I}, {"CalPlaqueDist", I}};

// Advanced lines are the legacy fields with SupplyVolt inserted at index 28, between Depth and
// Saturation, giving 31 fields.
std::vector<Field> advanced_fields() {
    std::vector<Field> fields = LEGACY_FIELDS;
    fields.insert(fields.begin() + 28, Field{"SupplyVolt", R});
    return fields;
}

// Light lines have 14 fields: a net reference and three net signals, with a ChSaturated code in
// place of the on/off signal pairs.
const std::vector<Field> LIGHT_FIELDS = {
    {"ScanIdx", I},   {"Date", T},    {"Time", T},       {"wl", I},         {"PmtGain", I},
    {"NetRef", R},    {"NetSig1", R}, {"NetSig2", R},    {"NetSig3", R},    {"LedTemp", R},
    {"WaterTemp", R}, {"Depth", R},   {"SupplyVolt", R}, {"ChSaturated", R}};

// Gives the strings exposed through FRAME_TYPES.
const char* type_name(FieldType type) {
    return type == I ? "int" : type == R ? "real" : "text";
}

// Each char goes through unsigned char because std::tolower is undefined for negative values other
// than EOF.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Accepts a row or a column (either dimension 1, so a 1-by-0 array passes and yields an empty
// vector); a 0-by-0 or two-dimensional array throws.
std::vector<double> as_vector(const MatArray& array, const std::string& name) {
    if (!array.is_vector())
        throw ValueError("Calibration field " + name + " must be a vector.");
    return array.values;
}

// Requires exactly one element, whatever the shape.
double as_scalar(const MatArray& array, const std::string& name) {
    if (array.values.size() != 1)
        throw ValueError("Calibration field " + name + " must be a single value.");
    return array.values[0];
}

// Refuses an empty axis, any NaN or infinite entry, and any repeated or falling step; for example
// {400, 400, 410} fails at the second entry.
void require_ascending(const std::vector<double>& axis, const std::string& name) {
    if (axis.empty())
        throw ValueError("Calibration field " + name + " is empty.");
    for (std::size_t i = 0; i < axis.size(); ++i)
        if (!std::isfinite(axis[i]) || (i && !(axis[i] > axis[i - 1])))
            throw ValueError("Calibration field " + name + " must be strictly increasing.");
}

} // namespace

// One line layout: the field table, its names, type names and products precisions (all "%s"), and
// the index of each field calibrate reads, found by name at construction.
struct HyperBBParser::Format {
    std::vector<Field> fields;
    std::vector<std::string> names, types, precisions;
    // Positions of the fields calibration reads; absent ones are -1.
    int wl, pmt_gain, led_temp, net_sig1, sig_on1, sig_on2, sig_on3, sig_off1, sig_off2, sig_off3,
        ref_on, ref_off, net_ref, net_sig2, net_sig3, ch_saturated;

    // Fills the three parallel string lists in field order before the positions, since position
    // searches names.
    explicit Format(std::vector<Field> f) : fields(std::move(f)) {
        for (const Field& field : fields) {
            names.emplace_back(field.name);
            types.emplace_back(type_name(field.type));
            precisions.emplace_back("%s");
        }
        wl = position("wl");
        pmt_gain = position("PmtGain");
        led_temp = position("LedTemp");
        net_sig1 = position("NetSig1");
        sig_on1 = position("SigOn1");
        sig_on2 = position("SigOn2");
        sig_on3 = position("SigOn3");
        sig_off1 = position("SigOff1");
        sig_off2 = position("SigOff2");
        sig_off3 = position("SigOff3");
        ref_on = position("RefOn");
        ref_off = position("RefOff");
        net_ref = position("NetRef");
        net_sig2 = position("NetSig2");
        net_sig3 = position("NetSig3");
        ch_saturated = position("ChSaturated");
    }

    // Linear search by exact name; -1 when the layout lacks the field, for example NetRef in
    // legacy.
    int position(std::string_view name) const {
        const auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    }
};

namespace {

// The three layouts are built once, on the first call, and live for the whole program, so parsers
// can keep a pointer to them. Any number other than the legacy or light constant maps to advanced.
const HyperBBParser::Format& format_of(int data_format) {
    static const HyperBBParser::Format legacy(LEGACY_FIELDS), advanced(advanced_fields()),
        light(LIGHT_FIELDS);
    switch (data_format) {
    case HyperBBParser::LEGACY_DATA_FORMAT:
        return legacy;
    case HyperBBParser::LIGHT_DATA_FORMAT:
        return light;
    default:
        return advanced;
    }
}

// Case-insensitive, so "Light" and "LIGHT" both select the light layout; any other text throws.
int data_format_of(const std::string& text) {
    const std::string name = lower(text);
    if (name == "legacy")
        return HyperBBParser::LEGACY_DATA_FORMAT;
    if (name == "advanced")
        return HyperBBParser::ADVANCED_DATA_FORMAT;
    if (name == "light")
        return HyperBBParser::LIGHT_DATA_FORMAT;
    throw ValueError("Data format not recognized.");
}

} // namespace

// data_format_ is declared before format_, so it is already set when format_of reads it. The
// temperature file must load first because the plaque load compares its wavelengths with
// wavelength_ and computes coefficients from cal_t_coef_.
HyperBBParser::HyperBBParser(const std::string& plaque_file, const std::string& temperature_file,
                             const std::string& data_format)
    : data_format_(data_format_of(data_format)), format_(&format_of(data_format_)) {
    load_temperature_file(MatFile::read(temperature_file));
    load_plaque_file(MatFile::read(plaque_file));
    // Sets xp_, which calibrate multiplies into bb.
    set_theta(135);
}

// Same loading order as the file constructor, for files already parsed.
HyperBBParser::HyperBBParser(const MatFile& plaque, const MatFile& temperature,
                             const std::string& data_format)
    : data_format_(data_format_of(data_format)), format_(&format_of(data_format_)) {
    load_temperature_file(temperature);
    load_plaque_file(plaque);
    set_theta(135);
}

const std::vector<std::string>& HyperBBParser::FRAME_VARIABLES() const {
    return format_->names;
}
const std::vector<std::string>& HyperBBParser::FRAME_TYPES() const {
    return format_->types;
}
const std::vector<std::string>& HyperBBParser::FRAME_PRECISIONS() const {
    return format_->precisions;
}

// Copies the line's field names and precisions, gives each field an empty unit, then appends
// beta_u and bb with their units and scientific precision.
HyperBBParser::ProductsColumns HyperBBParser::products_columns() const {
    ProductsColumns columns{format_->names, std::vector<std::string>(format_->names.size()),
                            format_->precisions};
    columns.names.insert(columns.names.end(), {"beta_u", "bb"});
    columns.units.insert(columns.units.end(), {"m-1 sr-1", "m-1"});
    columns.precisions.insert(columns.precisions.end(), {"%.5e", "%.5e"});
    return columns;
}

// chi_p is a spline through nine tabulated angles from 90 to 170 degrees, built on the first call;
// xp_ is its value at theta, so theta 130 gives 1.153.
void HyperBBParser::set_theta(double theta) {
    static const NotAKnotSpline chi_p(
        {90, 100, 110, 120, 130, 140, 150, 160, 170},
        {0.684, 0.858, 1.0, 1.097, 1.153, 1.167, 1.156, 1.131, 1.093});
    theta_ = theta;
    xp_ = chi_p(theta);
}

// ---------------------------------------------------------------- calibration files

void HyperBBParser::load_temperature_file(const MatFile& file) {
    // The calibration wavelength axis; every other table is checked against it or indexed by it.
    wavelength_ = as_vector(file.field("cal_temp", "wl"), "cal_temp.wl");
    require_ascending(wavelength_, "cal_temp.wl");
    const MatArray& coeff = file.field("cal_temp", "coeff");
    // coeff holds one polynomial per wavelength, so its row count must match the wavelengths and
    // it needs at least one column. Each row is copied out of column-major storage so that
    // cal_t_coef_[w] is the coefficient list polyval takes.
    if (coeff.rows != wavelength_.size() || coeff.cols == 0)
        throw ValueError("Calibration field cal_temp.coeff must hold one row per wavelength.");
    cal_t_coef_.assign(coeff.rows, std::vector<double>(coeff.cols));
    for (std::size_t row = 0; row < coeff.rows; ++row)
        for (std::size_t col = 0; col < coeff.cols; ++col)
            cal_t_coef_[row][col] = coeff.at(row, col);
}

void HyperBBParser::load_plaque_file(const MatFile& file) {
    const auto scalar = [&](const char* name) {
        return as_scalar(file.field("cal", name), std::string("cal.") + name);
    };
    const auto vector = [&](const char* name) {
        return as_vector(file.field("cal", name), std::string("cal.") + name);
    };
    // Each must be a single value; calibrate forms g = (PMT gain / pmtRefGain)^pmtGamma.
    pmt_ref_gain_ = scalar("pmtRefGain");
    pmt_gamma_ = scalar("pmtGamma");
    gain12_ = scalar("gain12");
    gain23_ = scalar("gain23");

    const std::vector<double> dark_wavelength = vector("darkCalWavelength");
    const std::vector<double> mu_wavelength = vector("muWavelengths");
    // Exact element-wise equality, including count, so one axis serves the dark tables, mu_ and
    // wavelength_index.
    if (dark_wavelength != wavelength_ || mu_wavelength != wavelength_)
        throw ValueError("Wavelength from calibration files don't match.");
    const std::vector<double> dark_gain = vector("darkCalPmtGain");
    require_ascending(dark_gain, "cal.darkCalPmtGain");
    const char* scat_names[] = {"darkCalScat1", "darkCalScat2", "darkCalScat3"};
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const MatArray& scat = file.field("cal", scat_names[channel]);
        if (scat.rows != wavelength_.size() || scat.cols != dark_gain.size())
            throw ValueError(std::string("Calibration field cal.") + scat_names[channel] +
                             " must hold one row per wavelength and one column per PMT gain.");
        // Over (PMT gain, wavelength).
        std::vector<double> table;
        table.reserve(scat.values.size());
        // Writes element (gain g, wavelength w) at index g*rows + w. With wavelengths as rows in
        // column-major storage, this is the same order as scat.values; for example, 2 wavelengths
        // and 3 gains give table[5] = at(1, 2).
        for (std::size_t g = 0; g < scat.cols; ++g)
            for (std::size_t w = 0; w < scat.rows; ++w)
                table.push_back(scat.at(w, g));
        // The channel index 0 to 2 is the one calibrate passes to dark.
        dark_[channel] = GridInterpolator(dark_gain, wavelength_, std::move(table));
    }

    const std::vector<double> mu_factors = vector("muFactors");
    const std::vector<double> mu_led_temp = vector("muLedTemp");
    // muLedTemp may be one temperature for all wavelengths or one per wavelength, matching what
    // compute_temperature_coefficients accepts.
    if (mu_factors.size() != wavelength_.size() ||
        (mu_led_temp.size() != 1 && mu_led_temp.size() != wavelength_.size()))
        throw ValueError("Calibration fields cal.muFactors and cal.muLedTemp must hold one "
                         "value per wavelength.");
    std::vector<double> k;
    // Errors from the temperature checks are rethrown with the field name prefixed.
    try {
        k = compute_temperature_coefficients(mu_wavelength, mu_led_temp);
    } catch (const ValueError& e) {
        throw ValueError(std::string("Calibration field cal.muLedTemp: ") + e.what());
    }
    // Each mu_ entry is the factor times the temperature coefficient at muLedTemp; since
    // mu_wavelength equals wavelength_, each lookup lands on a calibration wavelength.
    mu_.resize(wavelength_.size());
    for (std::size_t i = 0; i < mu_.size(); ++i)
        mu_[i] = mu_factors[i] * k[i];
}

// ---------------------------------------------------------------- temperature correction

std::vector<double>
HyperBBParser::compute_temperature_coefficients(const std::vector<double>& wl,
                                                const std::vector<double>& t) const {
    // A single temperature is applied to every wavelength; an empty list, or a count that is
    // neither 1 nor wl.size(), throws before any lookup.
    if (t.empty() || (t.size() != 1 && t.size() != wl.size()))
        throw ValueError("One temperature, or one per wavelength, is needed.");
    for (const double value : t)
        if (!std::isfinite(value))
            throw ValueError("LED temperature is not a finite number.");
    // The grid starts at the lowest temperature, so bounding the span bounds its length.
    const auto [lowest, highest] = std::minmax_element(t.begin(), t.end());
    if (*highest - *lowest > MAX_TEMPERATURE_SPAN)
        throw ValueError("LED temperatures span more than 1000 degC.");
    // The grid is built by index, never by repeated addition, as numpy's arange does.
    const double t_min = *lowest;
    // A single temperature of 20 gives ceil(1.001) = 2 points, 20.0 and 20.1; temperatures 20 and
    // 20.25 give ceil(3.501) = 4 points, up to 20.3. The grid always has at least two points.
    const auto grid_size = static_cast<std::size_t>(
        std::ceil((*highest + TEMPERATURE_MARGIN - t_min) / TEMPERATURE_STEP));
    const auto grid = [t_min](std::size_t i) {
        return t_min + static_cast<double>(i) * TEMPERATURE_STEP;
    };
    // locate reads an axis through an accessor, so wavelength_ and the computed grid share one
    // search.
    const auto wavelength_at = [this](std::size_t i) { return wavelength_[i]; };
    std::vector<double> k;
    k.reserve(wl.size());
    for (std::size_t i = 0; i < wl.size(); ++i) {
        const double temperature = t.size() == 1 ? t[0] : t[i];
        // pw and pt give a lower index and a weight toward the next index along each axis.
        const AxisPosition pw = locate(wavelength_.size(), wavelength_at, wl[i]);
        const AxisPosition pt = locate(grid_size, grid, temperature);
        // Samples the wavelength's polynomial at a grid temperature, not at the raw temperature;
        // the row is clamped to the last wavelength, so lower + 1 past the end reads the last row.
        const auto value = [&](std::size_t w, std::size_t g) {
            return polyval(cal_t_coef_[std::min(w, wavelength_.size() - 1)], grid(g));
        };
        // Linear blend between two neighbouring grid temperatures; a zero weight reads only the
        // lower point.
        const auto along_t = [&](std::size_t w) {
            return pt.weight == 0
                       ? value(w, pt.lower)
                       : value(w, pt.lower) * (1 - pt.weight) + value(w, pt.lower + 1) * pt.weight;
        };
        // The same blend along wavelength, giving a bilinear value over wavelength and the
        // temperature grid.
        const double low = along_t(pw.lower);
        k.push_back(pw.weight == 0 ? low
                                   : low * (1 - pw.weight) + along_t(pw.lower + 1) * pw.weight);
    }
    return k;
}

// One pair through the general path; calibrate calls this once per frame.
double HyperBBParser::temperature_coefficient(double wl, double t) const {
    return compute_temperature_coefficients({wl}, {t})[0];
}

// ---------------------------------------------------------------- lines

std::vector<double> HyperBBParser::parse(std::string_view line) const {
    const auto& fields = format_->fields;
    // Counted first: a line of another format is refused whatever its fields hold.
    constexpr std::size_t MAX_FIELDS = 32;
    // Tokens are views into line, valid only during this call; 32 slots cover the 31 advanced
    // fields.
    std::array<std::string_view, MAX_FIELDS> texts;
    std::size_t count = 0;
    constexpr std::string_view BLANKS = " \t\n\v\f\r";
    // Tokens are runs of non-blank characters; leading, trailing and repeated blanks yield no
    // empty fields.
    for (std::size_t start = line.find_first_not_of(BLANKS); start != std::string_view::npos;
         start = line.find_first_not_of(BLANKS, start)) {
        const std::size_t end = std::min(line.find_first_of(BLANKS, start), line.size());
        // Stops as soon as a token would exceed the layout's count, which keeps texts within its
        // slots; for example, a 31-token line in legacy format returns empty at the 31st token.
        if (count == fields.size())
            return {};
        texts[count++] = line.substr(start, end - start);
        start = end;
    }
    // Too few tokens also gives an empty result rather than an exception.
    if (count != fields.size())
        return {};
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = texts[i];
        // Conversion errors throw, unlike a wrong field count; Date and Time carry no number and
        // become NaN.
        switch (fields[i].type) {
        case FieldType::integer:
            if (const auto value = selkora::parse_int(text))
                values[i] = static_cast<double>(*value);
            else
                throw ValueError("invalid literal for int(): '" + std::string(text) + "'");
            break;
        case FieldType::real:
            if (const auto value = selkora::parse_double(text))
                values[i] = *value;
            else
                throw ValueError("could not convert string to float: '" + std::string(text) + "'");
            break;
        case FieldType::text:
            values[i] = NAN;
            break;
        }
    }
    return values;
}

int HyperBBParser::position(std::string_view name) const {
    return format_->position(name);
}

// Exact double comparison: a scan wavelength matches only if it compares equal to a calibration
// value, so 450 matches 450.0 but not 450.0001.
int HyperBBParser::wavelength_index(double wl) const {
    const auto it = std::find(wavelength_.begin(), wavelength_.end(), wl);
    return it == wavelength_.end() ? -1 : static_cast<int>(it - wavelength_.begin());
}

// The interpolator is queried at (PMT gain, wavelength), the axis order built in load_plaque_file.
double HyperBBParser::dark(int channel, double gain, double wl) const {
    return dark_[static_cast<std::size_t>(channel)](gain, wl);
}

// Absent fields have position -1, so each branch below reads only fields its layout has; NetSig1
// exists in all three.
CalibratedFrame HyperBBParser::calibrate(const std::vector<double>& frame) const {
    const Format& f = *format_;
    if (frame.size() != f.fields.size())
        throw ValueError("Frame does not match the data format.");
    const auto at = [&frame](int position) { return frame[static_cast<std::size_t>(position)]; };
    CalibratedFrame result;
    result.wavelength = at(f.wl);
    const int index = wavelength_index(result.wavelength);
    if (index < 0)
        throw ValueError("Scan wavelength " + selkora::format_double(result.wavelength) +
                         " is not in the calibration files.");
    const double led_temperature = at(f.led_temp);
    if (!std::isfinite(led_temperature))
        throw ValueError("LED temperature is not a finite number.");
    const double pmt_gain = at(f.pmt_gain);

    // Holds, for each of the three channels, the net signal divided by the net reference.
    std::array<double, 3> s;
    if (data_format_ == LIGHT_DATA_FORMAT) {
        const double net_ref = at(f.net_ref);
        // A zero NetRef makes the divisions below infinite or NaN; it is flagged rather than
        // thrown.
        result.zero_reference = net_ref == 0;
        std::array<double, 3> net = {at(f.net_sig1), at(f.net_sig2), at(f.net_sig3)};
        const double saturated = at(f.ch_saturated);
        // The first saturated channel and every higher one are lost.
        const int first_saturated = saturated == 1   ? 0
                                    : saturated == 2 ? 1
                                    : saturated == 3 ? 2
                                                     : 3;
        // ChSaturated 1, 2 or 3 names the first lost channel and any other value keeps all three;
        // for example, code 2 keeps channel 0, blanks channels 1 and 2, and sets gain 1.
        for (int i = first_saturated; i < 3; ++i)
            net[static_cast<std::size_t>(i)] = NAN;
        result.gain = first_saturated;
        for (std::size_t i = 0; i < 3; ++i)
            s[i] = net[i] / net_ref;
    } else {
        // Readings above SATURATION_LEVEL (4000) become NaN; a NaN reading stays NaN.
        const auto unsaturated = [&](int position) {
            const double value = at(position);
            return value > SATURATION_LEVEL ? NAN : value;
        };
        const double sig_on1 = unsaturated(f.sig_on1), sig_on2 = unsaturated(f.sig_on2),
                     sig_on3 = unsaturated(f.sig_on3);
        const double sig_off2 = unsaturated(f.sig_off2), sig_off3 = unsaturated(f.sig_off3);
        // A zero reference is replaced by NaN, so all three ratios become NaN instead of infinite.
        double reference = at(f.ref_on) - at(f.ref_off);
        result.zero_reference = reference == 0;
        if (result.zero_reference)
            reference = NAN;
        // The first ratio uses NetSig1 as given, without the saturation check applied to the
        // SigOn/SigOff pairs.
        s = {at(f.net_sig1) / reference, (sig_on2 - sig_off2) / reference,
             (sig_on3 - sig_off3) / reference};
        // Counts the leading unsaturated SigOn channels: SigOn1 3000 with SigOn2 4500 gives 1.
        result.gain = std::isnan(sig_on1)   ? 0
                      : std::isnan(sig_on2) ? 1
                      : std::isnan(sig_on3) ? 2
                                            : 3;
    }

    // PMT gain correction; a gain equal to pmtRefGain gives g = 1.
    const double g = std::pow(pmt_gain / pmt_ref_gain_, pmt_gamma_);
    const double k = temperature_coefficient(result.wavelength, led_temperature);
    // Channel 0 is scaled by gain12_ * gain23_ * g, channel 1 by gain23_ * g, and channel 2 by g
    // alone.
    const std::array<double, 3> factor = {gain12_ * gain23_ * g, gain23_ * g, g};
    std::array<double, 3> corrected;
    for (std::size_t i = 0; i < 3; ++i)
        corrected[i] =
            (s[i] - dark(static_cast<int>(i), pmt_gain, result.wavelength)) * factor[i] * k;
    // Prefers the third channel, then the second; the first is taken even when NaN, so beta_u and
    // bb are NaN when no channel survives.
    const double chosen = !std::isnan(corrected[2])   ? corrected[2]
                          : !std::isnan(corrected[1]) ? corrected[1]
                                                      : corrected[0];
    // index is non-negative here because a negative one threw above.
    result.beta_u = chosen * mu_[static_cast<std::size_t>(index)];
    // Uses the Xp of the current theta.
    result.bb = 2 * std::numbers::pi * xp_ * result.beta_u;
    return result;
}

} // namespace hyperbb
