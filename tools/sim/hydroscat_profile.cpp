/*
 * Simulates a HydroScat that echoes commands, shifts its clock with DATE and, after START, streams
 * encoded data packets with a housekeeping packet every h_every_ of them. received splits input at
 * CR or LF and hands each nonempty line to answer, which sets sampling_ and starts_at_. streaming
 * reads those two fields, so output begins one second after START. packet stamps records with
 * system time plus clock_offset_ and passes every encoded packet through spoiled, whose counter
 * covers both packet kinds.
 */
#include "hydroscat_profile.h"

#include "codecs/hydroscat/calibration.h"
#include "codecs/hydroscat/packet_encoder.h"

#include <date/date.h>

#include <chrono>
#include <cmath>
#include <sstream>

namespace selkora::sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

double system_seconds() {
    // This is fractional wall-clock seconds since the epoch; steady_clock is used only for the
    // start delay.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "mm/dd/YYYY HH:MM:SS" read as UTC; nullopt when it is not one.
std::optional<double> date_seconds(const std::string& text) {
    std::istringstream in(text);
    date::sys_seconds time;
    in >> date::parse("%m/%d/%Y %H:%M:%S", time);
    // Text that does not match the format gives nullopt, so a malformed DATE is still echoed but
    // leaves the clock unchanged.
    if (in.fail())
        return std::nullopt;
    return static_cast<double>(time.time_since_epoch().count());
}

class HydroScatProfile final : public Profile {
public:
    HydroScatProfile(hydroscat::Calibration calibration, std::uint64_t corrupt_every, double rate)
        : channels_(std::min(calibration.num_channels(), hydroscat::SLOTS)),
          corrupt_every_(corrupt_every),
          h_every_(std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::lround(rate)))) {}

    double default_rate() const override { return 4.0; }

    bool streaming() const override { return sampling_ && SteadyClock::now() >= starts_at_; }

    std::string packet(std::uint64_t index, std::mt19937_64& random) override {
        const double now = system_seconds() + clock_offset_;
        std::string bytes = spoiled(hydroscat::encode_data_packet(data(index, now, random)));
        if (index % h_every_ == 0)
            bytes += spoiled(hydroscat::encode_h_packet(housekeeping(now, random)));
        return bytes;
    }

    void received(std::string_view bytes, Line& line) override {
        pending_ += bytes;
        std::size_t end;
        // A CR LF pair ends one command and then yields an empty one, which is skipped.
        while ((end = pending_.find_first_of("\r\n")) != std::string::npos) {
            const std::string command = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!command.empty())
                answer(command, line);
        }
    }

private:
    void answer(const std::string& command, Line& line) {
        // Every command, unknown ones included, is echoed with CR LF before any reply.
        line.send(command + "\r\n");
        if (command.starts_with("DATE,")) {
            if (const auto seconds = date_seconds(command.substr(5)))
                clock_offset_ = *seconds - system_seconds();
        } else if (command.starts_with("START")) {
            line.send("'Sampling starts in 1 second\r\n");
            sampling_ = true;
            // streaming stays false until this moment passes, so no packet goes out in the first
            // second after START.
            starts_at_ = SteadyClock::now() + std::chrono::seconds(1);
        } else if (command == "STOP") {
            sampling_ = false;
            line.send("'Sampling stopped.\r\n");
        }
    }

    // Backscattering near 1000 counts, fluorescence near 300, a slow swell of depth.
    hydroscat::DataPacket data(std::uint64_t index, double now, std::mt19937_64& random) const {
        std::normal_distribution<double> noise(0.0, 1.0);
        hydroscat::DataPacket packet;
        // Indexes 9, 19 and 29 are T packets, whose time keeps hundredths (1234.567 becomes
        // 1234.56); D packets keep whole seconds.
        packet.kind = index % 10 == 9 ? 'T' : 'D';
        packet.time = packet.kind == 'T' ? std::floor(now * 100) / 100 : std::floor(now);
        for (std::size_t k = 0; k < channels_; ++k) {
            // Channel k centres on 1000 - 80k counts: 1000, 920, 840 and so on.
            packet.snorm[k] = static_cast<std::int32_t>(1000 - 80 * k + 15 * noise(random));
            packet.gain_status[k] = 1;
        }
        // Depth counts swing between 360 and 440, with a period of about 126 packets.
        packet.raw_depth = static_cast<std::int32_t>(400 + 40 * std::sin(index / 20.0));
        packet.temp_raw = static_cast<std::int32_t>(150 + noise(random));
        return packet;
    }

    hydroscat::HousekeepingPacket housekeeping(double now, std::mt19937_64& random) const {
        std::normal_distribution<double> noise(0.0, 1.0);
        hydroscat::HousekeepingPacket packet;
        packet.time = std::floor(now);
        for (std::size_t k = 0; k < channels_; ++k) {
            packet.sig_off[k] = 30;
            packet.ref[k] = static_cast<std::int32_t>(20000 + 10 * noise(random));
            packet.ref_off[k] = 25;
            packet.back[k] = 3;
        }
        packet.vsup_a = 118;
        packet.vsup_b = 121;
        packet.vback = 90;
        return packet;
    }

    // Every Nth packet, of any kind, gets a wrong checksum.
    std::string spoiled(std::string packet) {
        // sent_ advances only while corruption is on; with N = 5, the 5th, 10th and 15th packets
        // of either kind are spoiled.
        if (corrupt_every_ > 0 && ++sent_ % corrupt_every_ == 0) {
            // The character third from the end is flipped, with '0' becoming '1' and any other
            // character becoming '0'.
            char& last_digit = packet[packet.size() - 3];
            last_digit = last_digit == '0' ? '1' : '0';
        }
        return packet;
    }

    std::size_t channels_;
    std::uint64_t corrupt_every_;
    std::uint64_t h_every_;
    std::uint64_t sent_ = 0;
    double clock_offset_ = 0; // instrument clock minus system clock
    bool sampling_ = false;
    SteadyClock::time_point starts_at_;
    std::string pending_;
};

} // namespace

std::unique_ptr<Profile> make_hydroscat_profile(ProfileOptions& options, const Settings& settings) {
    const std::string cal = options.required_text("--cal");
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 0);
    options.finish();
    hydroscat::Calibration calibration;
    try {
        // Read errors are rethrown as invalid_argument prefixed with "--cal: ", so the message
        // names the option.
        calibration = hydroscat::Calibration::read(cal);
    } catch (const std::exception& e) {
        throw std::invalid_argument(std::string("--cal: ") + e.what());
    }
    return std::make_unique<HydroScatProfile>(std::move(calibration), corrupt_every,
                                              settings.rate.value_or(4.0));
}

} // namespace selkora::sim
