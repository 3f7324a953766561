/*
 * Simulates an NMEA 0183 receiver on a ship that keeps a fixed speed and course. Each index picks
 * one of six sentence types by index % 6. It also gets a moment of start_ + index / rate, from
 * which the position and the UTC fields follow. The body's XOR checksum is appended, flipped on
 * every Nth sentence. start_ is the wall clock at construction, so the times are real while the
 * track depends only on elapsed simulated time.
 */
#include "nmea_profile.h"

#include "common/utc_time.h"

#include <cmath>
#include <cstdio>

namespace selkora::sim {
namespace {

constexpr double KNOTS = 10.0;
constexpr double COURSE = 45.0;      // degrees true
constexpr double DEFAULT_RATE = 6.0; // sentences a second

// ddmm.mmmm (or dddmm.mmmm) and its hemisphere letter.
std::string position_text(double degrees, bool latitude) {
    // The hemisphere comes from the sign, and the magnitude is formatted without it.
    const char hemisphere = latitude ? (degrees < 0 ? 'S' : 'N') : (degrees < 0 ? 'W' : 'E');
    degrees = std::fabs(degrees);
    const int whole = static_cast<int>(degrees);
    char text[32];
    // -4.49 becomes "00429.4000,W": 4 whole degrees, and 0.49 × 60 = 29.4 minutes padded by
    // %07.4f.
    std::snprintf(text, sizeof text, latitude ? "%02d%07.4f,%c" : "%03d%07.4f,%c", whole,
                  (degrees - whole) * 60, hemisphere);
    return text;
}

class NmeaProfile final : public Profile {
public:
    NmeaProfile(std::uint64_t bad_checksum_every, std::optional<double> rate)
        : bad_checksum_every_(bad_checksum_every), rate_(rate.value_or(DEFAULT_RATE)),
          start_(now_utc_seconds()) {}

    double default_rate() const override { return DEFAULT_RATE; }

    std::string packet(std::uint64_t index, std::mt19937_64&) override {
        // Divides by rate_, the given rate or the default, so the simulated time base matches the
        // packet rate.
        const double elapsed = static_cast<double>(index) / rate_;
        const double time = start_ + elapsed;
        // A ship leaving Brest at 10 knots, course 45 degrees; the sentences of one cycle share
        // their moment within a sixth of a second.
        const double miles = KNOTS * elapsed / 3600;
        // A minute of latitude is one nautical mile, and a minute of longitude shrinks by
        // cos(latitude). After one hour, 10 miles at 45° adds about 0.118° of latitude.
        const double latitude = 48.38 + miles * std::cos(COURSE * M_PI / 180) / 60;
        const double longitude =
            -4.49 + miles * std::sin(COURSE * M_PI / 180) / (60 * std::cos(48.38 * M_PI / 180));
        const std::string clock = format_utc(time, "%H%M%S") + ".00";
        const std::string position =
            position_text(latitude, true) + "," + position_text(longitude, false);
        char body[200];
        switch (index % 6) {
        case 0:
            std::snprintf(body, sizeof body, "GPGGA,%s,%s,1,08,0.9,12.3,M,46.9,M,,", clock.c_str(),
                          position.c_str());
            break;
        case 1:
            std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,%.1f,%.1f,%s,,,A", clock.c_str(),
                          position.c_str(), KNOTS, COURSE, format_utc(time, "%d%m%y").c_str());
            break;
        case 2:
            std::snprintf(body, sizeof body, "GPVTG,%.1f,T,,M,%.1f,N,%.1f,K,A", COURSE, KNOTS,
                          KNOTS * 1.852);
            break;
        case 3:
            // The heading wobbles within ±1° of the course.
            std::snprintf(body, sizeof body, "GPHDT,%.2f,T", COURSE + std::sin(elapsed / 10));
            break;
        case 4:
            std::snprintf(body, sizeof body, "GPZDA,%s,%s,00,00", clock.c_str(),
                          format_utc(time, "%d,%m,%Y").c_str());
            break;
        default:
            std::snprintf(body, sizeof body, "GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1");
        }
        // The NMEA checksum is the XOR of every character between '$' and '*', which is exactly
        // the body.
        unsigned checksum = 0;
        for (const char* c = body; *c; ++c)
            checksum ^= static_cast<unsigned char>(*c);
        // index + 1 makes N = 50 spoil the 50th, 100th and later sentences (indices 49, 99 and so
        // on). XOR with 1 always changes the value.
        if (bad_checksum_every_ > 0 && (index + 1) % bad_checksum_every_ == 0)
            checksum ^= 0x01;
        char sentence[240];
        std::snprintf(sentence, sizeof sentence, "$%s*%02X\r\n", body, checksum);
        return sentence;
    }

private:
    std::uint64_t bad_checksum_every_;
    double rate_;
    double start_;
};

} // namespace

std::unique_ptr<Profile> make_nmea_profile(ProfileOptions& options, const Settings& settings) {
    const std::uint64_t bad_checksum_every = options.count("--bad-checksum-every", 50);
    options.finish();
    return std::make_unique<NmeaProfile>(bad_checksum_every, settings.rate);
}

} // namespace selkora::sim
