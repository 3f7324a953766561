/*
 * Generates Meridane instrument frames from calibration definitions. The constructor loads the
 * definition files through codec_ and keeps a pointer to each of their parsers. Each packet picks
 * one definition by index and places it at a simulated frame time. It builds a number for every
 * field from that clock and seeded noise, converts the number to the field's data type, and lets
 * the codec encode the frame. One counter of fixed-length frames that carry a checksum decides
 * which frames get a spoiled checksum.
 */
#include "meridane_profile.h"

#include "codecs/meridane/data_types.h"
#include "codecs/meridane/frame_encoder.h"
#include "codecs/meridane/instrument.h"
#include "common/utc_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace selkora::sim {
namespace {

using meridane::RawValue;

// Words without separators for free-text fields.
constexpr std::array<const char*, 5> WORDS = {"OK", "RUN", "SCAN", "IDLE", "HOLD"};
// The simulated clock of the frames' own date and time fields: 2024-03-15 12:00:00 UTC.
constexpr double FIRST_FRAME_TIME = 1710504000;

// Rounds to the given number of decimals with printf's "%.*f"; fixed_decimals(3.14159, 2) gives
// "3.14".
std::string fixed_decimals(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The frame's own UTC date and time fields.
struct Clock {
    int year, day_of_year, month, day, hours, minutes;
    double seconds;
};

// Formats the whole second with format_utc, reads the fields back with sscanf, then adds back the
// fraction. At FIRST_FRAME_TIME + 0.25 this gives 2024, day_of_year 75, 12:00:00 and seconds 0.25.
Clock clock_at(double t) {
    Clock c{};
    std::sscanf(selkora::format_utc(std::floor(t), "%Y %j %m %d %H %M %S").c_str(),
                "%d %d %d %d %d %d %lf", &c.year, &c.day_of_year, &c.month, &c.day, &c.hours,
                &c.minutes, &c.seconds);
    c.seconds += t - std::floor(t);
    return c;
}

class MeridaneProfile final : public Profile {
public:
    MeridaneProfile(const std::vector<std::string>& paths, std::uint64_t corrupt_every,
                    std::optional<double> rate)
        : corrupt_every_(corrupt_every) {
        std::vector<std::filesystem::path> files(paths.begin(), paths.end());
        codec_.read_calibration(files);
        for (const auto& parser : codec_.cal())
            definitions_.push_back(&parser);
        if (definitions_.empty())
            throw std::invalid_argument("selkora-sim meridane: no definition in --cal");
        // The frame clock moves by period_ per index and not by wall time; a RATE of 4 gives 0.25
        // s between frames.
        period_ = 1.0 / rate.value_or(default_rate());
    }

    double default_rate() const override {
        // The constructor's empty check runs before this is called, so the first definition
        // exists; a missing or non-positive RATE falls back to 4 Hz.
        const auto rate = codec_.cal().begin()->frame_rate;
        return rate && *rate > 0 ? *rate : 4.0;
    }

    std::string packet(std::uint64_t index, std::mt19937_64& random) override {
        // Definitions are used in turn; with three of them, index 4 uses the second (4 % 3 = 1).
        const meridane::Parser& parser = *definitions_[index % definitions_.size()];
        const double t = FIRST_FRAME_TIME + static_cast<double>(index) * period_;
        const Clock clock = clock_at(t);
        std::vector<RawValue> values;
        // Only core fields advance channel, so the k-th core field gets channel k whatever
        // non-core fields lie between; non-core fields get 0.
        std::size_t channel = 0;
        std::vector<bool> core_field(parser.key.size(), false);
        for (const std::size_t i : parser.core_variables)
            core_field[i] = true;
        for (std::size_t i = 0; i < parser.key.size(); ++i) {
            const bool core = core_field[i];
            values.push_back(
                raw_value(parser, i, index, t, clock, core ? channel++ : 0, core, random));
        }
        // The && chain makes the counter advance only for fixed-length frames that have a
        // checksum, and only when corrupt_every_ > 0. With N = 3, the 3rd, 6th and later such
        // frames are spoiled, counted across all definitions.
        const bool spoil = !parser.variable_frame_length && parser.check_sum_index &&
                           corrupt_every_ > 0 && ++fixed_with_check_sum_ % corrupt_every_ == 0;
        return meridane::encode_frame(parser, values, spoil);
    }

private:
    // The number a field holds before it is written in its data type.
    static std::variant<double, std::string>
    field_number(const meridane::Parser& parser, std::size_t i, std::uint64_t index, double t,
                 const Clock& c, std::size_t channel, bool core, std::mt19937_64& random) {
        // Standard normal noise drawn from the shared generator, so a given seed repeats the same
        // values.
        std::normal_distribution<double> noise(0.0, 1.0);
        // Time packed as hhmmss: 12:34:56.7 becomes 123456.7, then the GPSTIME/HHMMSS branch
        // floors it to hundredths.
        const double hhmmss = c.hours * 10000 + c.minutes * 100 + c.seconds;
        const std::string& fit = parser.fit_type[i];
        const std::string& type = parser.type[i];
        if (fit == "GPSTIME" || fit == "HHMMSS")
            return std::floor(hhmmss * 100) / 100;
        if (fit == "GPSPOS")
            return 4530.12 + static_cast<double>(index % 100) / 100;
        if (fit == "DDMM")
            return 4530.0;
        if (fit == "DDMMYY")
            return static_cast<double>(c.day * 10000 + c.month * 100 + c.year % 100);
        if (fit == "TIME2")
            return std::floor(t);
        if (fit == "GPSHEMI")
            return std::string(index % 2 ? "N" : "E");
        if (fit == "GPSMODE" || fit == "GPSSTATUS")
            return std::string("A");
        // Year and day of year packed together: day 75 of 2024 gives 2024075.
        if (type == "DATEFIELD")
            return static_cast<double>(c.year * 1000 + c.day_of_year);
        if (type == "TIMEFIELD")
            return c.hours + c.minutes / 60.0 + c.seconds / 3600.0;
        if (type == "INTTIME")
            return 256.0;
        // A peak centred on channel 40 with width 60, raised by the first calibration coefficient
        // when there is one. It drifts by up to 10 % over the index, and abs keeps the noise
        // positive. Channel 40 at index 0 gives dark + 1700 plus noise.
        if (core) {
            const double dark = parser.cal_coefs[i].empty() ? 0 : parser.cal_coefs[i][0];
            const double shape = std::exp(-std::pow((static_cast<double>(channel) - 40) / 60, 2));
            const double drift = 1 + 0.1 * std::sin(static_cast<double>(index) / 50);
            return dark + 200 + 1500 * shape * drift + 5 * std::abs(noise(random));
        }
        // Around 20 ± 5, with the sine repeating about every 188 packets (2π·30).
        return 20 + 5 * std::sin(static_cast<double>(index) / 30) + 0.1 * noise(random);
    }

    static RawValue raw_value(const meridane::Parser& parser, std::size_t i, std::uint64_t index,
                              double t, const Clock& clock, std::size_t channel, bool core,
                              std::mt19937_64& random) {
        const auto number = field_number(parser, i, index, t, clock, channel, core, random);
        const std::string& code = parser.data_type[i];
        // Text results such as a hemisphere letter or a GPS mode pass through whatever the field's
        // data type code is.
        if (const auto* text = std::get_if<std::string>(&number))
            return *text;
        const double x = std::get<double>(number);
        if (code == "AS")
            return std::string(WORDS[index % WORDS.size()]);
        if (code == "AI")
            return std::to_string(std::llround(x));
        if (code == "AF")
            return fixed_decimals(x, parser.fit_type[i] == "GPSTIME" ? 2 : 4);
        if (code == "AI16") {
            char hex[32];
            // Uppercase hexadecimal with no prefix: 256 gives "100".
            std::snprintf(hex, sizeof hex, "%llX",
                          static_cast<unsigned long long>(std::llround(x)));
            return std::string(hex);
        }
        // Variable-length frames, and fields beyond the layout's elements, keep the unclamped
        // double.
        if (parser.variable_frame_length || i >= parser.frame_fmt.elements.size())
            return x;
        return in_range(parser.frame_fmt.elements[i], x);
    }

    // A binary field's value within what its element holds.
    static RawValue in_range(const meridane::LayoutElement& element, double x) {
        using meridane::ElementKind;
        switch (element.kind) {
        case ElementKind::Float32:
        case ElementKind::Float64:
            return x;
        case ElementKind::Int8:
        case ElementKind::Int16:
        case ElementKind::Int32: {
            // Signed integers: a 2-byte element gives a limit of 32768, so values are rounded and
            // clamped to [-32768, 32767].
            const double limit = std::ldexp(1.0, static_cast<int>(8 * element.size - 1));
            return static_cast<std::int64_t>(std::clamp(std::round(x), -limit, limit - 1));
        }
        default: {
            // Every other kind is treated as unsigned: a 1-byte element clamps to [0, 255].
            const double limit = std::ldexp(1.0, static_cast<int>(8 * element.size));
            return static_cast<std::int64_t>(std::clamp(std::round(x), 0.0, limit - 1));
        }
        }
    }

    // The codec is given a callback that ignores the string it is passed.
    meridane::Instrument codec_{[](const std::string&) {}};
    std::vector<const meridane::Parser*> definitions_;
    std::uint64_t corrupt_every_;
    // Counts only the frames that are eligible for spoiling; packet increments it.
    std::uint64_t fixed_with_check_sum_ = 0;
    double period_ = 0.25;
};

} // namespace

// --cal may be repeated, and every path is collected. The invalid_argument thrown here and in the
// constructor reaches main, which reports it as a usage error.
std::unique_ptr<Profile> make_meridane_profile(ProfileOptions& options, const Settings& settings) {
    const std::vector<std::string> paths = options.texts("--cal");
    if (paths.empty())
        throw std::invalid_argument("selkora-sim meridane: needs at least one --cal PATH");
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 0);
    options.finish();
    return std::make_unique<MeridaneProfile>(paths, corrupt_every, settings.rate);
}

} // namespace selkora::sim
