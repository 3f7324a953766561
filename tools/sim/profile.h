#pragma once
// A simulated instrument: the packets it sends at its own rate, and, for instruments that are
// commanded or polled, its answers to what the driver writes on the line.
#include "profile_options.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::sim {

// The simulator options every profile may read.
struct Settings {
    std::optional<double> rate;         // --rate: packets per second
    std::optional<std::uint64_t> count; // --count: packets before the line goes silent
    std::uint64_t seed = 1;             // --seed
    bool split = false;                 // --split: each send in two writes
};

// The line a profile answers on.
class Line {
public:
    virtual ~Line() = default;
    // Sends at once (in two writes cut at a random point with --split).
    virtual void send(std::string_view bytes) = 0;
    // Sends after `seconds`; sends due at the same moment go out in the order they were asked.
    virtual void send_after(double seconds, std::string bytes) = 0;
};

class Profile {
public:
    virtual ~Profile() = default;
    // Packets per second when --rate is not given.
    virtual double default_rate() const = 0;
    // The bytes of stream packet number `index` (counted from 0), terminator included.
    virtual std::string packet(std::uint64_t index, std::mt19937_64& random) = 0;
    // Whether the stream runs now. A profile that waits for a start command says false until
    // it comes; each time the stream starts again, its first packet goes out at once.
    virtual bool streaming() const { return true; }
    // What the driver wrote, in the pieces it arrived in (pseudo-terminals only: UDP is one-way).
    virtual void received(std::string_view /*bytes*/, Line& /*line*/) {}
};

using ProfileFactory =
    std::function<std::unique_ptr<Profile>(ProfileOptions& options, const Settings& settings)>;

// One option a profile takes, as its help shows it.
struct ProfileOption {
    std::string_view name;        // "--device"
    std::string_view value_name;  // "FILE"; empty for a flag without a value
    std::string_view description; // what it does, with its default
    bool required = false;
};

// One profile of the simulator, with the texts `selkora-sim [PROFILE] --help` prints.
struct ProfileEntry {
    ProfileFactory make;
    std::string_view summary; // one line
    std::vector<ProfileOption> options;
    std::string_view example; // one command line
};

// Every profile by name; driver areas add theirs here.
const std::map<std::string, ProfileEntry>& profiles();

} // namespace selkora::sim
