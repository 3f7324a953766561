/*
 * Simulates a data logger that, while streaming, sends one comma-separated line of sine-wave
 * values per scan, one per "slist" entry in ascending position order. Commands come in through
 * received, which buffers partial input until a CR, edits the scan list and turns streaming on or
 * off. packet is called with a rising index and never uses the random generator.
 */
#include "dataq_profile.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace selkora::sim {
namespace {

class DataqProfile final : public Profile {
public:
    explicit DataqProfile(std::uint64_t corrupt_every) : corrupt_every_(corrupt_every) {}

    double default_rate() const override { return 10.0; }
    bool streaming() const override { return streaming_; }

    std::string packet(std::uint64_t index, std::mt19937_64&) override {
        std::string line;
        const bool corrupt = corrupt_every_ > 0 && (index + 1) % corrupt_every_ == 0;
        for (const auto& [position, channel] : scan_list_) {
            if (!line.empty())
                line += ',';
            // Only the lowest position gets "x?", so the line keeps its field count; an empty scan
            // list gives just "\r".
            if (corrupt && position == scan_list_.begin()->first) {
                line += "x?";
                continue;
            }
            const double phase = static_cast<double>(index) / 20.0 + channel;
            char value[32];
            // The amplitude grows with the channel, so channel 0 swings ±0.5 and channel 2 ±1.5;
            // the channel also shifts the phase.
            std::snprintf(value, sizeof value, "%.4f", (channel + 1) * 0.5 * std::sin(phase));
            line += value;
        }
        return line + "\r";
    }

    void received(std::string_view bytes, Line& line) override {
        pending_ += bytes;
        for (auto end = pending_.find('\r'); end != std::string::npos; end = pending_.find('\r')) {
            const std::string command = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            // "start" is not echoed, but every other command, unknown ones included, is echoed
            // before it takes effect.
            if (command == "start") {
                streaming_ = true;
                continue;
            }
            line.send(command + "\r");
            if (command == "stop")
                streaming_ = false;
            int position = 0, channel = 0;
            // A repeated position overwrites its channel, and a command that yields fewer than two
            // numbers leaves the list unchanged.
            if (std::sscanf(command.c_str(), "slist %d %d", &position, &channel) == 2)
                scan_list_[position] = channel;
        }
    }

private:
    std::uint64_t corrupt_every_;
    bool streaming_ = false;
    std::map<int, int> scan_list_; // position -> channel
    std::string pending_;
};

} // namespace

std::unique_ptr<Profile> make_dataq_profile(ProfileOptions& options, const Settings&) {
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 0);
    options.finish();
    return std::make_unique<DataqProfile>(corrupt_every);
}

} // namespace selkora::sim
