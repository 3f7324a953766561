/*
 * Generates SUNA frames as comma-separated text laid out by a codec FrameLayout, so the fields
 * line up with what the V1 or V2 decoder expects. Frames are numbered from 1. Every dark_every-th
 * frame is dark, and every corrupt_every-th frame is spoiled in one of four rotating ways. Field
 * values are chosen by position and name: a slow sine for nitrate, Gaussian noise from the shared
 * generator, and the wall clock for date and time fields.
 */
#include "suna_profile.h"

#include "codecs/suna/frame_layout.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace selkora::sim {
namespace {

constexpr const char* LIGHT = "SATSLF0345";
constexpr const char* DARK = "SATSDF0345";
constexpr const char* UNKNOWN = "SATSXF0345";

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

class SunaProfile final : public Profile {
public:
    SunaProfile(const suna::FrameLayout& layout, std::uint64_t dark_every,
                std::uint64_t corrupt_every)
        : layout_(layout), dark_every_(dark_every), corrupt_every_(corrupt_every) {}

    double default_rate() const override { return 1.0; }

    std::string packet(std::uint64_t index, std::mt19937_64& random) override {
        const std::uint64_t number = index + 1;
        // With dark_every 10, indices 9, 19, … (frames 10, 20, …) are dark; 0 turns dark frames
        // off.
        const bool dark = dark_every_ > 0 && number % dark_every_ == 0;
        std::vector<std::string> fields = frame(dark, index, random);
        // corruptions_ counts spoiled frames only, so the kinds rotate over them. With 50, frame
        // 50 is a field short, 100 gets "12a", 150 an empty integer and 200 an unknown type. A
        // frame can be both dark and spoiled: with the defaults, frame 50 is dark and a field
        // short.
        if (corrupt_every_ > 0 && number % corrupt_every_ == 0)
            corrupt(fields, corruptions_++);
        std::string text;
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i ? "," : "") + fields[i];
        return text + "\r\n";
    }

private:
    // In turn: a field short, a non-numeric integer, an empty integer, an unknown frame type.
    void corrupt(std::vector<std::string>& fields, std::uint64_t turn) const {
        const std::size_t integer = layout_.channels_start; // channel_0
        switch (turn % 4) {
        case 0:
            // Drops the last field, so the frame has one field fewer than the layout.
            fields.pop_back();
            break;
        case 1:
            fields[integer] = "12a";
            break;
        case 2:
            fields[integer].clear();
            break;
        default:
            fields[0] = UNKNOWN;
            break;
        }
    }

    std::vector<std::string> frame(bool dark, std::uint64_t index, std::mt19937_64& random) const {
        std::normal_distribution<double> noise(0.0, 1.0);
        // The nitrate sine advances 1/50 rad per frame, repeating about every 314 frames; dark
        // frames report 0.
        const double phase = static_cast<double>(index) / 50.0;
        const double nitrate = dark ? 0.0 : 12.0 + 2.0 * std::sin(phase) + 0.05 * noise(random);
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        std::vector<std::string> fields;
        for (std::size_t i = 0; i < layout_.fields.size(); ++i) {
            const std::string& name = layout_.fields[i].name;
            const bool channel =
                i >= layout_.channels_start && i < layout_.channels_start + layout_.n_channels;
            if (i == 0) {
                fields.push_back(dark ? DARK : LIGHT);
            } else if (channel) {
                const double k = static_cast<double>(i - layout_.channels_start);
                // A Gaussian bump centred at 45% of the channels with a width of 60 channels. For
                // 256 channels the peak is near channel 115, at about 25800 counts over the
                // baseline of 800.
                const double shape = std::exp(-std::pow((k - 0.45 * layout_.n_channels) / 60, 2));
                const double counts =
                    dark ? 800 + 5 * noise(random) : 800 + 25000 * shape + 30 * noise(random);
                fields.push_back(std::to_string(std::lround(counts)));
            } else if (name == "suna_date") {
                // Year times 1000 plus the day of the year counted from 1: day 32 of year Y gives
                // Y*1000+32.
                fields.push_back(std::to_string((utc.tm_year + 1900) * 1000 + utc.tm_yday + 1));
            } else if (name == "suna_time") {
                // Decimal hours: 13:30:00 gives 13.500000.
                fields.push_back(fixed(utc.tm_hour + utc.tm_min / 60.0 + utc.tm_sec / 3600.0, 6));
            } else if (name == "suna_timestamp") {
                fields.push_back(fixed(static_cast<double>(now), 3));
            } else if (name == "nitrate") {
                fields.push_back(fixed(nitrate, 2));
            } else if (name == "nitrogen_in_nitrate") {
                fields.push_back(fixed(nitrate * 0.014007, 4));
            } else if (name == "absorbance_254" || name == "absorbance_350") {
                fields.push_back(
                    fixed((name == "absorbance_254" ? 0.3 : 0.05) + 0.001 * noise(random), 4));
            } else if (layout_.fields[i].type == suna::FieldType::integer) {
                // The checksum field cycles through 100 to 255 with the index; every other integer
                // field is 15.
                fields.push_back(std::to_string(name == "checksum" ? 100 + index % 156 : 15));
            } else {
                // Any remaining field is a value near 20 with a little noise.
                fields.push_back(fixed(20.0 + 0.1 * noise(random), 2));
            }
        }
        return fields;
    }

    // Held by reference, so the layout passed to the constructor must outlive the profile.
    const suna::FrameLayout& layout_;
    std::uint64_t dark_every_, corrupt_every_;
    std::uint64_t corruptions_ = 0;
};

std::unique_ptr<Profile> make_profile(const suna::FrameLayout& layout, ProfileOptions& options) {
    const std::uint64_t dark_every = options.count("--dark-every", 10);
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 50);
    // Called after both options are read, so any other option given to this profile is reported as
    // unknown.
    options.finish();
    return std::make_unique<SunaProfile>(layout, dark_every, corrupt_every);
}

} // namespace

std::unique_ptr<Profile> make_sunav2_profile(ProfileOptions& options, const Settings&) {
    return make_profile(suna::suna_v2_layout(), options);
}

std::unique_ptr<Profile> make_sunav1_profile(ProfileOptions& options, const Settings&) {
    return make_profile(suna::suna_v1_layout(), options);
}

} // namespace selkora::sim
