#pragma once
// A simulated instrument: the packets it sends, one after another, at its own rate.
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace selkora::sim {

class Profile {
public:
    virtual ~Profile() = default;
    // Packets per second when --rate is not given.
    virtual double default_rate() const = 0;
    // The bytes of packet number `index` (counted from 0), terminator included.
    virtual std::string packet(std::uint64_t index, std::mt19937_64& random) = 0;
};

// Builds a profile from the options the profile itself takes (the arguments the simulator did
// not recognise); throws std::runtime_error for a wrong one.
using ProfileFactory = std::function<std::unique_ptr<Profile>(const std::vector<std::string>&)>;

// Every profile by name; driver areas add theirs here.
const std::map<std::string, ProfileFactory>& profiles();

} // namespace selkora::sim
