/*
 * Simulates a polled LISST that sends nothing on its own and answers each "GX" line with a block
 * of values and the prompt, delivered one rate period later. received splits input at LF, strips a
 * trailing CR and ignores every other command. answer counts requests to decide which ones to drop
 * and counts answers to decide which ones to corrupt. block draws noise from the profile's own
 * seeded generator, not from the one passed to packet.
 */
#include "lisst_profile.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace selkora::sim {
namespace {

constexpr const char* PROMPT = "L100x:>";

// The two time words of a block: day of the year * 100 + hour, minute * 100 + second (UTC).
std::pair<int, int> time_words() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // On day 32 of the year at 14:05:09 UTC, the two words are 3214 and 509.
    return {(utc.tm_yday + 1) * 100 + utc.tm_hour, utc.tm_min * 100 + utc.tm_sec};
}

class LISSTProfile final : public Profile {
public:
    LISSTProfile(const Settings& settings, std::uint64_t corrupt_every, std::uint64_t drop_every,
                 bool echo)
        : delay_(1.0 / settings.rate.value_or(1.0)), corrupt_every_(corrupt_every),
          drop_every_(drop_every), echo_(echo), random_(settings.seed) {}

    double default_rate() const override { return 1.0; }
    // Polled: nothing is sent unasked.
    bool streaming() const override { return false; }
    std::string packet(std::uint64_t, std::mt19937_64&) override { return {}; }

    void received(std::string_view bytes, Line& line) override {
        pending_ += bytes;
        for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            std::string command = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!command.empty() && command.back() == '\r')
                command.pop_back();
            // OM, BI, SB, SI and MA set the instrument up; they need no answer here.
            if (command == "GX")
                answer(line);
        }
    }

private:
    void answer(Line& line) {
        ++requests_;
        // Dropped requests still count: with drop_every 3, the 3rd, 6th and 9th GX get neither
        // echo nor block, and answers_ does not advance for them.
        if (drop_every_ > 0 && requests_ % drop_every_ == 0)
            return;
        if (echo_)
            line.send("GX\r\n");
        ++answers_;
        // Corruption counts answers actually sent, not requests, so drops do not shift which
        // answers come out short.
        const bool corrupt = corrupt_every_ > 0 && answers_ % corrupt_every_ == 0;
        // The echo goes out at once; the block and prompt follow only after delay_.
        line.send_after(delay_, block(corrupt) + PROMPT);
    }

    // Ring counts falling off with the angle, housekeeping near its usual values.
    std::string block(bool corrupt) {
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<long> values;
        const double phase = static_cast<double>(answers_) / 30.0;
        // The 32 ring values decay by a factor of e every 7 rings from a base of 800 to 1000 that
        // drifts with the answer count, plus 20 and noise; each is clamped at zero before
        // rounding.
        for (int k = 0; k < 32; ++k)
            values.push_back(
                std::lround(std::max(0.0, (900 + 100 * std::sin(phase)) * std::exp(-k / 7.0) + 20 +
                                              3 * noise(random_))));
        const auto [day_hour, minute_second] = time_words();
        // Eight more values follow the rings, six housekeeping values and then the two time words,
        // giving 40 in all.
        values.insert(values.end(),
                      {std::lround(3100 + 5 * noise(random_)), 1150, 0,
                       std::lround(3400 + 5 * noise(random_)),
                       std::lround(250 + 2 * noise(random_)),
                       std::lround(1850 + 3 * noise(random_)), day_hour, minute_second});
        if (corrupt)
            values.pop_back(); // 39 values
        std::string text = "{\r\n";
        // Each value goes on its own CR LF line between the brace lines.
        for (const long value : values)
            text += std::to_string(value) + "\r\n";
        return text + "}\r\n";
    }

    double delay_;
    std::uint64_t corrupt_every_, drop_every_;
    bool echo_;
    std::mt19937_64 random_;
    std::string pending_;
    std::uint64_t requests_ = 0, answers_ = 0;
};

} // namespace

std::unique_ptr<Profile> make_lisst_profile(ProfileOptions& options, const Settings& settings) {
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 50);
    const std::uint64_t drop_every = options.count("--drop-every", 0);
    // With --echo, every answered GX is echoed before its block arrives; dropped requests stay
    // silent either way.
    const bool echo = options.flag("--echo");
    options.finish();
    return std::make_unique<LISSTProfile>(settings, corrupt_every, drop_every, echo);
}

} // namespace selkora::sim
