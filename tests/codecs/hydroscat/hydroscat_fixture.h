#pragma once
// The HydroScat fixtures written by tests/fixtures/hydroscat/make_hydroscat.py, and a line
// channel that plays a script of replies.
#include "codecs/hydroscat/hydroscat.h"
#include "text_fields.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::filesystem::path hydroscat_fixture(const std::string& name) {
    return std::filesystem::path(SELKORA_FIXTURES) / "hydroscat" / name;
}

// One line of packets.txt: a packet and what its calibration must give.
struct GoldenPacket {
    std::string kind, line;
    double seconds = 0, depth = 0, temperature = 0;
    std::vector<double> values;
};

inline std::vector<GoldenPacket> golden_packets() {
    std::ifstream in(hydroscat_fixture("packets.txt"));
    std::vector<GoldenPacket> packets;
    for (std::string text; std::getline(in, text);) {
        if (text.starts_with('#'))
            continue;
        const auto fields = split(text, '|');
        GoldenPacket packet;
        packet.kind = fields[0];
        packet.line = fields[1];
        packet.seconds = std::stod(fields[2]);
        if (packet.kind != "H") {
            packet.depth = std::stod(fields[3]);
            packet.temperature = std::stod(fields[4]);
            for (const auto& value : split(fields[5], ','))
                packet.values.push_back(std::stod(value));
        }
        packets.push_back(packet);
    }
    return packets;
}

// Replies to each written command from a script; reads give the queued lines, then nothing.
class ScriptedChannel final : public hydroscat::LineChannel {
public:
    std::vector<std::string> written;
    std::deque<std::string> pending;
    // Lines queued whenever a command beginning with the key is written.
    std::vector<std::pair<std::string, std::vector<std::string>>> replies;
    // Every read returns this line (an instrument that never falls quiet) when set.
    std::optional<std::string> endless;
    bool stop = false;

    void write(std::string_view text) override {
        written.emplace_back(text);
        for (const auto& [key, lines] : replies)
            if (text.starts_with(key))
                pending.insert(pending.end(), lines.begin(), lines.end());
    }
    std::optional<std::string> read_line() override {
        if (!pending.empty()) {
            std::string line = pending.front();
            pending.pop_front();
            return line;
        }
        if (endless)
            return endless;
        return std::nullopt;
    }
    bool stopped() const override { return stop; }
};
