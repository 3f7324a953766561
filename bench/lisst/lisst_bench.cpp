// Blocks per second of a LISST-100X through the codec path the driver takes: unpack the text
// between the braces, then housekeeping and beta.
#include "codecs/lisst/lisst_parser.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int BLOCKS = 1000;

std::string fixture(const char* name) {
    return std::string(SELKORA_FIXTURES) + "/lisst/" + name;
}

const lisst::LISSTParser& parser() {
    static const lisst::LISSTParser instance(fixture("InstrumentData.txt"), fixture("Lisst.ini"),
                                             fixture("ringarea.asc"), fixture("zsc.asc"));
    return instance;
}

// Blocks as the instrument sends them, the echo of the request included.
const std::vector<std::string>& blocks() {
    static const std::vector<std::string> texts = [] {
        std::mt19937_64 random(1);
        std::uniform_int_distribution<int> counts(20, 4000);
        std::vector<std::string> out;
        for (int i = 0; i < BLOCKS; ++i) {
            std::string text = "GX\r\n{\r\n";
            for (int k = 0; k < 32; ++k)
                text += std::to_string(counts(random)) + "\r\n";
            text += "3100\r\n1150\r\n0\r\n3400\r\n250\r\n1850\r\n1513\r\n3045\r\n}\r\n";
            out.push_back(std::move(text));
        }
        return out;
    }();
    return texts;
}

void BM_UnpackCalibrate(benchmark::State& state) {
    const auto& texts = blocks();
    std::size_t i = 0;
    for (auto _ : state) {
        const lisst::Calibrated cal = parser().calibrate(parser().unpack_packet(texts[i]));
        benchmark::DoNotOptimize(cal.beta.data());
        i = (i + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnpackCalibrate);

} // namespace

BENCHMARK_MAIN();
