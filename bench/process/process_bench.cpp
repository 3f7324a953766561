// selkora-process's pipeline on an hour of 1 Hz two-head Corvex recordings (7200 frames), text
// and binary, from and into a RAM-backed folder: read, flags, dark, stray light (none or
// zong06), calibration, uncertainties and the netCDF file, beside a plain read of the same file.
#include "bench/corvex/corvex_recording.h"
#include "tools/process/pipeline.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

constexpr int FRAMES = 7200;
// Light frames, whose spectra the stray-light correction multiplies.
constexpr int LIGHT_SPECTRA = FRAMES - FRAMES / 10;

namespace fs = std::filesystem;

fs::path folder() {
    return corvex::bench::scratch_folder("process-bench");
}

selkora::process::ProcessOptions options(bool binary, const std::string& ssl) {
    selkora::process::ProcessOptions o;
    o.kind = "selkora";
    o.cal = fs::path(SELKORA_FIXTURES) / "corvex" / "radiometry" / "cal";
    o.anc = fs::path(SELKORA_FIXTURES) / ".." / ".." / "resources" / "anc";
    o.ssl = ssl;
    o.write_csv = false;
    o.out = folder() / "out";
    o.quiet = true;
    o.files = {corvex::bench::recording(folder(), FRAMES, binary)};
    fs::create_directories(*o.out);
    return o;
}

void plain_read(benchmark::State& state, bool binary) {
    corvex::bench::plain_read(state, corvex::bench::recording(folder(), FRAMES, binary));
}

void process(benchmark::State& state, bool binary, const std::string& ssl) {
    const auto o = options(binary, ssl);
    const auto quiet = [](const std::string&) {};
    corvex::Corvex corvex = selkora::process::load_instrument(o, quiet);
    if (ssl != "none")
        corvex.ssl_c(ssl); // the matrices are made once per run, not per recording
    for (auto _ : state) {
        std::ostringstream out, err;
        std::string name;
        if (selkora::process::process_all(o, corvex, name, out, err) != 0)
            state.SkipWithError(err.str().c_str());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * fs::file_size(o.files.front())));
    state.counters["spectra/s"] = benchmark::Counter(static_cast<double>(LIGHT_SPECTRA) *
                                                         static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_PlainReadText(benchmark::State& state) {
    plain_read(state, false);
}
void BM_PlainReadBinary(benchmark::State& state) {
    plain_read(state, true);
}
void BM_ProcessText(benchmark::State& state) {
    process(state, false, "none");
}
void BM_ProcessBinary(benchmark::State& state) {
    process(state, true, "none");
}
void BM_ProcessBinaryZong06(benchmark::State& state) {
    process(state, true, "zong06");
}

BENCHMARK(BM_PlainReadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessBinary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessBinaryZong06)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    return 0;
}
