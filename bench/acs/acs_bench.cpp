// Packets per second of an 86-wavelength ACS through the whole codec path the driver takes:
// find (registration search and checksum), unpack, check and calibrate.
#include "codecs/acs/acs.h"
#include "codecs/acs/packet_encoder.h"
#include "codecs/acs/spectrum_text.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int PACKETS = 1000;

// One meter, loaded from the fixture device file on first use, is shared by the stream builder and
// the benchmark, so the packets carry its serial number.
const acs::ACS& meter() {
    static const acs::ACS instance(std::string(SELKORA_FIXTURES) + "/acs/acs86.dev");
    return instance;
}

// A stream of packets as the meter sends them, pad bytes and all.
const std::string& stream() {
    static const std::string bytes = [] {
        // The fixed seed gives the same 1000 packets on every run, so timings can be compared
        // between runs.
        std::mt19937_64 random(1);
        std::uniform_int_distribution<int> counts(15000, 25000);
        std::string out;
        for (int i = 0; i < PACKETS; ++i) {
            acs::RawFrameContainer raw;
            raw.frame_len = 720;
            raw.frame_type = 5;
            raw.serial_number = *meter().serial_number;
            raw.t_int = 45000;
            raw.t_ext = 27000;
            raw.time_stamp = static_cast<std::uint32_t>(i * 250);
            raw.output_wavelength = 86;
            for (int k = 0; k < 86; ++k) {
                raw.c_ref.push_back(static_cast<std::uint16_t>(counts(random)));
                raw.a_ref.push_back(static_cast<std::uint16_t>(counts(random)));
                raw.c_sig.push_back(static_cast<std::uint16_t>(counts(random)));
                raw.a_sig.push_back(static_cast<std::uint16_t>(counts(random)));
            }
            out += acs::encode_packet(raw);
        }
        return out;
    }();
    return bytes;
}

void BM_FindCheckDecodeCalibrate(benchmark::State& state) {
    const acs::ACS& acs = meter();
    std::int64_t packets = 0;
    for (auto _ : state) {
        // Each iteration scans the whole stream again from its start, and the inner loop ends when
        // find_frame returns an empty frame.
        std::string_view rest = stream();
        while (true) {
            const acs::FrameSearch found = acs.find_frame(rest);
            if (found.frame.empty())
                break;
            rest = found.rest;
            const acs::RawFrameContainer raw = acs.unpack_frame(found.frame);
            acs.check_data(raw);
            const acs::CalibratedFrameContainer cal = acs.calibrate_frame(raw, true);
            // Passing the calibrated data to DoNotOptimize keeps the calibration from being
            // dropped, since its result is otherwise unused.
            benchmark::DoNotOptimize(cal.c.data());
            ++packets;
        }
    }
    // `packets` adds up over all iterations, so items per second is packets found divided by total
    // time, about 1000 per iteration when every packet is found.
    state.SetItemsProcessed(packets);
    // Bytes per second counts the whole stream once per iteration, pad bytes included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(stream().size()));
}
BENCHMARK(BM_FindCheckDecodeCalibrate)->Unit(benchmark::kMillisecond);

// The products field of one spectrum, which the driver writes twice per packet.
void BM_SpectrumText(benchmark::State& state) {
    std::vector<double> spectrum;
    // An 86-point spectrum that decays with a small ripple, so the formatted text holds many
    // different values rather than one repeated number.
    for (int k = 0; k < 86; ++k)
        spectrum.push_back(0.3 * std::exp(-k / 40.0) + 0.001 * std::sin(k));
    for (auto _ : state)
        benchmark::DoNotOptimize(acs::format_spectrum(spectrum));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SpectrumText);

} // namespace

BENCHMARK_MAIN();
