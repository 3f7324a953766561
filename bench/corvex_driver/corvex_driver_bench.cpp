// Frames per second of the Corvex driver: text frames of 2048 channels from both heads, as the
// simulator sends them, through data_received with the raw and products logs writing.
#include "corvex_profile.h"
#include "instruments/corvex.h"
#include "profile_options.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

constexpr int TICKS = 100; // each tick: one frame of each head

const std::string& stream() {
    static const std::string bytes = [] {
        selkora::sim::ProfileOptions options("corvex", std::vector<std::string>{});
        selkora::sim::Settings settings;
        auto profile = selkora::sim::make_corvex_profile(options, settings);
        std::mt19937_64 random(1);
        std::string out;
        for (int tick = 0; tick < TICKS; ++tick)
            out += profile->packet(tick, random);
        return out;
    }();
    return bytes;
}

void BM_FramesOfBothHeadsWithBothLogs(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "selkora_bench_corvex";
    fs::create_directories(folder);
    const selkora::Map entry{
        {"module", "corvex"},    {"manufacturer", "Corvex"},    {"model", "CVX"},
        {"serial_number", "12"}, {"log_path", folder.string()}, {"log_products", true},
        {"prt_kvs_sn", 1001},    {"sbd_kvs_sn", 1002},          {"px_reg_path_prt", ""},
        {"px_reg_path_sbd", ""}};
    selkora::CorvexSignals signal;
    selkora::Corvex driver("bench", entry, signal);
    driver.setup(entry);
    driver.log_start();
    const std::string& bytes = stream();
    constexpr std::size_t CHUNK = 4096; // what one serial read returns at most
    double now = 1.7e9;
    for (auto _ : state) {
        for (std::size_t at = 0; at < bytes.size(); at += CHUNK)
            driver.data_received(std::string_view(bytes).substr(at, CHUNK), now += 0.001);
    }
    driver.log_stop();
    state.counters["frames/s"] = benchmark::Counter(
        2.0 * TICKS * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size() * state.iterations()));
    fs::remove_all(folder);
}
BENCHMARK(BM_FramesOfBothHeadsWithBothLogs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
