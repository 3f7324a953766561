// Lines per second of a 28-wavelength HyperBB through the codec path the driver takes: split
// and convert the fields of an advanced line, then calibrate it into beta_u and bb.
#include "codecs/hyperbb/line_encoder.h"
#include "codecs/hyperbb/parser.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

const hyperbb::HyperBBParser& parser() {
    static const hyperbb::HyperBBParser instance(
        std::string(SELKORA_FIXTURES) + "/hyperbb/plaque.mat",
        std::string(SELKORA_FIXTURES) + "/hyperbb/temperature.mat", "advanced");
    return instance;
}

// Two scans of lines with varied counts and temperatures, one saturated line in seven.
const std::vector<std::string>& lines() {
    static const std::vector<std::string> all = [] {
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> counts(200, 3900);
        std::vector<std::string> out;
        for (int i = 0; i < 2 * 28; ++i) {
            hyperbb::Measurement m;
            m.wavelength = 430 + 10 * (i % 28);
            for (int c = 0; c < 3; ++c)
                m.sig_on[c] = counts(random);
            if (i % 7 == 6)
                m.sig_on[2] = 4095;
            m.led_temperature = 20 + i * 0.05;
            out.push_back(hyperbb::encode_line(hyperbb::HyperBBParser::ADVANCED_DATA_FORMAT, m) +
                          "\r");
        }
        return out;
    }();
    return all;
}

void parse_and_calibrate(benchmark::State& state) {
    const auto& p = parser();
    const auto& all = lines();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::vector<double> frame = p.parse(all[i]);
        benchmark::DoNotOptimize(p.calibrate(frame));
        i = (i + 1) % all.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(parse_and_calibrate);

} // namespace

BENCHMARK_MAIN();
