// Selkora's own calibration of one head from a generated text recording of about 1,000 frames
// on a RAM-backed folder: read_selkora alone, write_cal_files alone (the result computed before
// the clock starts), and calibrate (reading once, computing and writing).
#include "calibrate/calibration_drivers.h"
#include "calibrate/calibration_file_writer.h"
#include "calibrate/calibration_result.h"
#include "corvex/corvex.h"
#include "corvex_recording.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace calibration::testing;

// Each process gets its own folder under /dev/shm, so concurrent runs don't share files; main
// removes the folder at the end.
const fs::path& folder() {
    static const fs::path path =
        fs::path("/dev/shm") / ("calibrate-bench-" + std::to_string(::getpid()));
    return path;
}

// 103 dark and 870 light frames of head 123 and about 150 of another head, as text frames.
const SessionFiles& session() {
    // The session is written once, on the first call, into the "in" subfolder, and all three
    // benchmarks reuse those files.
    static const SessionFiles files = [] {
        fs::create_directories(folder() / "in");
        return write_session(folder() / "in", calibration_session(100, 870), false,
                             SELKORA_TEMPLATES);
    }();
    return files;
}

// Builds a new request on each call from the same session files and output folder.
calibration::CalibrateRequest request() {
    return session_request(session(), folder(), SELKORA_TEMPLATES);
}

// Sums the sizes of the files one run produced, which gives the bytes written per iteration.
std::int64_t bytes_of(const std::vector<fs::path>& files) {
    std::int64_t total = 0;
    for (const auto& file : files)
        total += static_cast<std::int64_t>(fs::file_size(file));
    return total;
}

void BM_ReadSelkora(benchmark::State& state) {
    const fs::path path = session().recording;
    for (auto _ : state) {
        const auto recording = corvex::Corvex::read_selkora(path);
        benchmark::DoNotOptimize(recording.first.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_WriteCalFiles(benchmark::State& state) {
    const auto r = request();
    calibration::CalibrationResult result(42, 123, "Port", 456, "bench", "20240315T093005Z",
                                          r.raw_path, r.fel_path, r.plaque_path, r.wl_reg_path, 0.5,
                                          1.3, r.warn);
    // The coefficients are computed here, before the loop, so the timed part measures only the
    // writing.
    result.cal_coef();
    result.imm_coef();
    fs::create_directories(folder() / "write");
    std::vector<fs::path> files;
    // Each iteration writes the same files again into "write"; `files` keeps the last list for the
    // byte count.
    for (auto _ : state)
        files = calibration::CalibrationFileWriter(result, folder() / "write", SELKORA_TEMPLATES)
                    .write_cal_files();
    state.SetBytesProcessed(state.iterations() * bytes_of(files));
}

void BM_Calibrate(benchmark::State& state) {
    const auto r = request();
    std::vector<fs::path> files;
    for (auto _ : state)
        files = calibration::calibrate(r);
    state.SetBytesProcessed(state.iterations() * bytes_of(files));
}

BENCHMARK(BM_ReadSelkora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCalFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calibrate)->Unit(benchmark::kMillisecond);

} // namespace

// A hand-written main replaces BENCHMARK_MAIN so that the scratch folder is removed after the
// runs. A failed removal is ignored.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    return 0;
}
