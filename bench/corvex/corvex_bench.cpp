// Reading a Selkora raw log of 20,000 two-head Corvex frames, text and binary, from a RAM-backed
// folder: read_selkora, format_timestamp and light minus dark (interpolate), beside a plain
// read of the same file.
#include "bench/corvex/corvex_recording.h"
#include "corvex/corvex.h"
#include "corvex/dark_correction.h"
#include "corvex/timestamps.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr int FRAMES = 20000;

namespace fs = std::filesystem;

// corvex::bench::recording returns an existing file unchanged, so each recording is written on
// first use and reused afterwards. The text and binary files sit side by side in the same folder.
fs::path recording(bool binary) {
    return corvex::bench::recording(corvex::bench::scratch_folder("corvex-bench"), FRAMES, binary);
}

void plain_read(benchmark::State& state, bool binary) {
    corvex::bench::plain_read(state, recording(binary));
}

void pipeline(benchmark::State& state, bool binary) {
    const fs::path path = recording(binary);
    for (auto _ : state) {
        // Each iteration reads, stamps and dark-corrects the whole file, so reading the file is
        // part of the timed cost, as it is in plain_read.
        auto [tables, meta] = corvex::Corvex::read_selkora(path);
        corvex::format_timestamp(tables);
        // The tables are moved into the correction, which is why they are read afresh on every
        // iteration. The last argument discards any string it receives.
        const auto result = corvex::compute_light_minus_dark_static(
            std::move(tables), 5, "interpolate", nullptr, [](const std::string&) {});
        benchmark::DoNotOptimize(result.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
    // frames/s is a rate counter: 20,000 frames times the iterations, divided by the elapsed time.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(FRAMES) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_PlainReadText(benchmark::State& state) {
    plain_read(state, false);
}
void BM_PlainReadBinary(benchmark::State& state) {
    plain_read(state, true);
}
void BM_ReadSelkoraText(benchmark::State& state) {
    pipeline(state, false);
}
void BM_ReadSelkoraBinary(benchmark::State& state) {
    pipeline(state, true);
}

BENCHMARK(BM_PlainReadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSelkoraText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSelkoraBinary)->Unit(benchmark::kMillisecond);

} // namespace

// Removes this process's /dev/shm scratch folder after the runs, ignoring any failure.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(corvex::bench::scratch_folder("corvex-bench"), ignored);
    return 0;
}
