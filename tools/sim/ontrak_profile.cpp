/*
 * Emulates an Ontrak ADU module that speaks only when addressed. received gathers incoming bytes
 * into 8-byte reports and takes the command text after each report's first byte. It answers
 * counter, relay-state and analog queries with a reply report. Counters turn a configured flow
 * into pulses according to the wall time between two reads of the same channel, carrying fractions
 * forward. Relay changes are logged to standard error; packet returns nothing and streaming()
 * reports false.
 */
#include "ontrak_profile.h"

#include "common/number_text.h"
#include "common/utc_time.h"
#include "instruments/ontrak_full_scale.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace selkora::sim {
namespace {

constexpr std::size_t REPORT = 8;
constexpr double LITERS_PER_GALLON = 3.78541;

// Splits a comma list, requiring each item to parse and to be >= 0; !(x >= 0) also rejects NaN.
// "1.5,2" gives {1.5, 2}, and the result always has at least one value.
std::vector<double> numbers(const std::string& text, const char* option) {
    std::vector<double> values;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(',', start);
        const auto value = parse_double(std::string_view(text).substr(start, end - start));
        if (!value || !(*value >= 0))
            throw std::invalid_argument(std::string(option) + " takes numbers >= 0: " + text);
        values.push_back(*value);
        if (end == std::string::npos)
            return values;
        start = end + 1;
    }
}

class OntrakProfile final : public Profile {
public:
    OntrakProfile(std::vector<double> flows, std::vector<double> k_factors,
                  std::optional<double> low_flow_after)
        : flows_(std::move(flows)), k_factors_(std::move(k_factors)),
          low_flow_after_(low_flow_after) {}

    double default_rate() const override { return 1.0; }
    bool streaming() const override { return false; }
    std::string packet(std::uint64_t, std::mt19937_64&) override { return {}; }

    void received(std::string_view bytes, Line& line) override {
        pending_ += bytes;
        // Only whole reports are handled; a partial report stays in pending_ until the rest
        // arrives, so a report split across reads still works.
        while (pending_.size() >= REPORT) {
            const std::string report = pending_.substr(0, REPORT);
            pending_.erase(0, REPORT);
            // Byte 0 is skipped and the command ends at the first NUL after it: "\x01RC0" followed
            // by NULs gives "RC0". Without a NUL the command is the remaining seven bytes.
            const std::string command = report.substr(1, report.find('\0', 1) - 1);
            if (const auto reply = answer(command)) {
                // Reply layout: 0x01, then at most seven reply characters, then NUL padding.
                std::string out(REPORT, '\0');
                out[0] = '\x01';
                out.replace(1, std::min(reply->size(), REPORT - 1), *reply);
                line.send(out);
            }
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    std::optional<std::string> answer(const std::string& command) {
        // The third character is the channel; a non-digit falls outside 0–9 and gets no reply.
        if (command.size() == 3 && command.starts_with("RC"))
            return counter(command[2] - '0');
        if (command.size() == 4 && command.starts_with("RPK") && relay(command[3]))
            return std::string(relays_[command[3] - '0'] ? "1" : "0");
        // SKn closes relay n and RKn opens it; neither sends a reply.
        if (command.size() == 3 && (command.starts_with("SK") || command.starts_with("RK")) &&
            relay(command[2]))
            switch_relay(command[2] - '0', command[0] == 'S');
        else if (command.size() == 5 && command.starts_with("RU"))
            return analog(command[3] - '0', command[4] - '0');
        return std::nullopt;
    }

    static bool relay(char digit) { return digit >= '0' && digit <= '3'; }

    std::optional<std::string> counter(int channel) {
        if (channel < 0 || channel > 9)
            return std::nullopt;
        const auto now = Clock::now();
        // Set by the first counter read of any channel, which starts the --low-flow-after clock.
        if (!first_read_)
            first_read_ = now;
        auto& previous = previous_reads_[static_cast<std::size_t>(channel)];
        // The first read of a channel counts zero minutes, so it returns 0 pulses.
        const double minutes =
            previous ? std::chrono::duration<double>(now - *previous).count() / 60 : 0;
        previous = now;
        const std::size_t k = static_cast<std::size_t>(channel);
        // Channels past the end of a list reuse its last value, so a single --flow value applies
        // to all ten channels.
        double flow = flows_[std::min(k, flows_.size() - 1)];
        if (low_flow_after_ &&
            std::chrono::duration<double>(now - *first_read_).count() >= *low_flow_after_)
            flow = 1.0;
        const double k_factor = k_factors_[std::min(k, k_factors_.size() - 1)];
        auto& carry = carry_[k];
        // Pulses are gallons × K-factor. For example, 3 LPM with K 1381 over one minute gives 3 /
        // 3.78541 × 1381 ≈ 1094.47, so it returns 1094 and carries 0.47 to the next read.
        carry += flow / LITERS_PER_GALLON * k_factor * minutes;
        const double pulses = std::floor(carry);
        carry -= pulses;
        return std::to_string(static_cast<long long>(pulses));
    }

    void switch_relay(int id, bool closed) {
        // Only actual changes are logged, so repeating a command prints nothing.
        if (relays_[id] == closed)
            return;
        relays_[id] = closed;
        std::fprintf(stderr, "%s relay %d %s\n", format_utc_millis(now_utc_seconds()).c_str(), id,
                     closed ? "closed" : "open");
        std::fflush(stderr);
    }

    static std::optional<std::string> analog(int channel, int gain) {
        const auto scale = adu_full_scale(channel, gain);
        if (!scale)
            return std::nullopt;
        // The count that a steady 1.0 V gives at this range, capped at 65535; a full scale of 10
        // gives 6554.
        return std::to_string(std::lround(std::min(1.0 / *scale, 1.0) * 65535));
    }

    std::vector<double> flows_, k_factors_;
    std::optional<double> low_flow_after_;
    std::optional<Clock::time_point> first_read_;
    std::array<std::optional<Clock::time_point>, 10> previous_reads_{};
    std::array<double, 10> carry_{};
    std::array<bool, 4> relays_{};
    std::string pending_;
};

} // namespace

// Without options, every channel flows 3.0 LPM with K 1381; --low-flow-after uses only its first
// number.
std::unique_ptr<Profile> make_ontrak_profile(ProfileOptions& options, const Settings&) {
    const auto flows = numbers(options.text("--flow").value_or("3.0"), "--flow");
    const auto k_factors = numbers(options.text("--k-factor").value_or("1381"), "--k-factor");
    const auto after = options.text("--low-flow-after");
    std::optional<double> low_flow_after;
    if (after)
        low_flow_after = numbers(*after, "--low-flow-after").at(0);
    options.finish();
    return std::make_unique<OntrakProfile>(flows, k_factors, low_flow_after);
}

} // namespace selkora::sim
