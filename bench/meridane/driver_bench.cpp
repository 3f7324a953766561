// Frames per second of the Meridane driver's whole frame loop: data_received on 4 KiB chunks,
// frame search, raw log, calibration, plots' signals and the products files, with both logs in
// a RAM folder. Frames come from the simulator's profile: 2048-channel text frames of a
// calibration-program definition, and small binary frames.
#include "instruments/meridane.h"
#include "meridane_profile.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const fs::path FIXTURES = fs::path(SELKORA_FIXTURES) / "meridane";
constexpr int FRAMES = 200;
constexpr std::size_t CHUNK = 4096;

std::string stream_of(const std::string& definition) {
    selkora::sim::ProfileOptions options("meridane", {"--cal", (FIXTURES / definition).string()});
    const auto profile = selkora::sim::make_meridane_profile(options, {});
    std::mt19937_64 random(1);
    std::string bytes;
    for (int i = 0; i < FRAMES; ++i)
        bytes += profile->packet(static_cast<std::uint64_t>(i), random);
    return bytes;
}

void run_driver(benchmark::State& state, const std::string& definition) {
    const std::string stream = stream_of(definition);
    const fs::path folder =
        fs::path(fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path()) /
        ("selkora-bench-" + std::to_string(::getpid()));
    const selkora::Map cfg{{"module", "meridane"},
                           {"model", "Bench"},
                           {"serial_number", "1"},
                           {"log_path", folder.string()},
                           {"log_products", true},
                           {"tdf_files", selkora::List{(FIXTURES / definition).string()}},
                           {"immersed", selkora::List{false}}};
    selkora::InstrumentSignals signals_set;
    selkora::Meridane driver("bench", cfg, signals_set);
    driver.setup(cfg);
    driver.log_start();
    double t = 1710495005;
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += CHUNK)
            driver.data_received(std::string_view(stream).substr(at, CHUNK), t += 0.001);
    }
    driver.log_stop();
    fs::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}

void BM_DriverTextFrames2048(benchmark::State& state) {
    run_driver(state, "brosnel_style.cal");
}
BENCHMARK(BM_DriverTextFrames2048)->Unit(benchmark::kMillisecond);

void BM_DriverBinaryFrames(benchmark::State& state) {
    run_driver(state, "hpl.cal");
}
BENCHMARK(BM_DriverBinaryFrames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
