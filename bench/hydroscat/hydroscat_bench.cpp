// D packets of an eight-channel HydroScat per second through the path the driver takes: unpack,
// checksum and calibration.
#include "codecs/hydroscat/hydroscat.h"
#include "codecs/hydroscat/packet_encoder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The packet set is generated once, and every iteration goes through all 1000 packets.
constexpr int PACKETS = 1000;

// The INI text gives the eight channels the same coefficients; only their names differ.
hydroscat::Calibration eight_channels() {
    std::string text = "[General]\nSerial=HS8B\nDepthCal=0.0125\nDepthOff=1.5\nCalTemp=20\n";
    const char* names[] = {"bb394", "bb420", "bb470", "bb510", "bb589", "bb620", "bb700", "fl700"};
    for (int k = 0; k < 8; ++k)
        text += "[Channel " + std::to_string(k + 1) + "]\nName=" + names[k] +
                "\nMu=0.25\nTempCoeff=0.001\nGain1=1.0\nGain2=10.5\nGain3=101.0\nRNominal=2e-5\n";
    return hydroscat::Calibration(hydroscat::IniFile::parse(text));
}

const std::vector<std::string>& lines() {
    static const std::vector<std::string> packets = [] {
        std::mt19937_64 random(1);
        // Signal counts are drawn from -2000..30000, so some are negative.
        std::uniform_int_distribution<int> counts(-2000, 30000);
        std::vector<std::string> out;
        for (int i = 0; i < PACKETS; ++i) {
            hydroscat::DataPacket packet;
            // Packets with i % 10 == 9 are 'T', which makes 100 of the 1000 'T' and the rest 'D'.
            packet.kind = i % 10 == 9 ? 'T' : 'D';
            // Packets are spaced 0.25 s apart.
            packet.time = 1718000000 + i * 0.25;
            for (int k = 0; k < 8; ++k) {
                packet.snorm[k] = counts(random);
                // Gain status cycles through 1, 2 and 3 by channel and packet, so every gain level
                // is calibrated.
                packet.gain_status[k] = 1 + (i + k) % 3;
            }
            packet.raw_depth = 400 + i % 50;
            packet.temp_raw = 150;
            out.push_back(hydroscat::encode_data_packet(packet));
        }
        return out;
    }();
    return packets;
}

void BM_DPacketsUnpackChecksumCalibrate(benchmark::State& state) {
    hydroscat::HydroScat hydroscat(eight_channels(), nullptr, nullptr, ",", {}, nullptr, false);
    const auto& packets = lines();
    double sum = 0;
    for (auto _ : state) {
        for (const std::string& line : packets)
            sum += hydroscat.calibrate_line(line)->values[0];
        benchmark::DoNotOptimize(sum);
    }
    // One item counts as one packet, so the rate is packets per second.
    state.SetItemsProcessed(state.iterations() * PACKETS);
}
BENCHMARK(BM_DPacketsUnpackChecksumCalibrate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
