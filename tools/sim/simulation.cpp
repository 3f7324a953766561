/*
 * Drives one Profile in a single loop. On each turn it either sends the next stream packet when it
 * is due, or sends the scheduled answers that are due and then waits for driver input until the
 * next deadline, at most 100 ms, passing any bytes to the profile. OutputLine is the Line the
 * profile answers on. It owns the pending scheduled sends and a separate random stream for --split
 * cuts. The profile's generator is seeded from Settings::seed, so the random draws repeat from run
 * to run.
 */
#include "simulation.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace selkora::sim {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

class OutputLine final : public Line {
public:
    OutputLine(Output& output, const Settings& settings)
        : output_(output), split_(settings.split), split_random_(settings.seed + 1) {}

    void send(std::string_view bytes) override {
        if (!split_ || bytes.size() < 2) {
            output_.send(bytes);
            return;
        }
        // The cut lies in [1, size-1], so both writes are non-empty: a 5-byte packet is cut after
        // 1 to 4 bytes.
        const std::size_t cut =
            std::uniform_int_distribution<std::size_t>(1, bytes.size() - 1)(split_random_);
        output_.send(bytes.substr(0, cut));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        output_.send(bytes.substr(cut));
    }

    void send_after(double delay, std::string bytes) override {
        scheduled_.emplace(Clock::now() + seconds(delay), std::move(bytes));
    }

    // Sends what is due; returns the moment of the next scheduled send, if any.
    std::optional<Clock::time_point> send_due(Clock::time_point now) {
        while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
            send(scheduled_.begin()->second);
            scheduled_.erase(scheduled_.begin());
        }
        if (scheduled_.empty())
            return std::nullopt;
        return scheduled_.begin()->first;
    }

private:
    Output& output_;
    bool split_;
    // Its own stream, so the packets are the same whether or not they are split.
    std::mt19937_64 split_random_;
    // A multimap keeps entries with equal times in insertion order, which gives the same-moment
    // ordering Line::send_after promises.
    std::multimap<Clock::time_point, std::string> scheduled_;
};

} // namespace

std::uint64_t simulate(Profile& profile, Output& output, const Settings& settings,
                       const std::atomic<bool>& stop) {
    const double rate = settings.rate.value_or(profile.default_rate());
    const auto period = seconds(1.0 / rate);
    // Wakes often enough to notice `stop` and a stream that starts without input.
    constexpr auto MAX_WAIT = std::chrono::milliseconds(100);
    std::mt19937_64 random(settings.seed);
    OutputLine line(output, settings);
    std::uint64_t index = 0;
    bool was_streaming = false;
    Clock::time_point next_packet;
    while (!stop) {
        const auto now = Clock::now();
        // Once --count is reached the stream stays off for good, but answers to driver input and
        // scheduled sends go on.
        const bool counted_out = settings.count && index >= *settings.count;
        const bool streaming = !counted_out && profile.streaming();
        // When the stream starts, or restarts, its first packet goes out at once instead of at the
        // old phase.
        if (streaming && !was_streaming)
            next_packet = now;
        was_streaming = streaming;
        if (streaming && now >= next_packet) {
            line.send(profile.packet(index, random));
            // The period is added to the schedule, not to now, so a late packet does not shift
            // later ones. After a stall, overdue packets go out back to back, because `continue`
            // skips the wait.
            next_packet += period;
            // Comparing with the optional is false when --count is absent, so the message is
            // printed once, exactly when the count is reached.
            if (++index == settings.count)
                std::fprintf(stderr, "selkora-sim: %llu packets sent\n",
                             static_cast<unsigned long long>(index));
            continue;
        }
        auto wake = now + MAX_WAIT;
        if (const auto next_send = line.send_due(now); next_send && *next_send < wake)
            wake = *next_send;
        if (streaming && next_packet < wake)
            wake = next_packet;
        // The wait runs from a fresh clock reading to `wake`, the earliest of the next packet, the
        // next scheduled send and MAX_WAIT.
        const std::string input =
            output.receive(std::chrono::duration<double>(wake - Clock::now()).count());
        if (!input.empty())
            profile.received(input, line);
    }
    return index;
}

} // namespace selkora::sim
