// Reading a Selkora raw log of 20,000 two-head Corvex frames, text and binary, from a RAM-backed
// folder: read_selkora, format_timestamp and light minus dark (interpolate), beside a plain
// read of the same file.
#include "codecs/meridane/mrdview_timestamp.h"
#include "corvex/corvex.h"
#include "corvex/dark_correction.h"
#include "corvex/timestamps.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>

namespace {

constexpr int FRAMES = 20000;
constexpr int CHANNELS = 2048;

namespace fs = std::filesystem;

// Frame k: heads 1001 and 1002 in turn, one in ten a dark; one second apart from 13:30 UTC.
struct FrameContent {
    std::string header;
    double hours;
    int inttime;
    int level;
};

FrameContent frame_content(int k) {
    const std::string type = k % 20 < 2 ? "DZ" : "LZ";
    return {type + (k % 2 == 0 ? "1001" : "1002"), 13.5 + k / 2 / 3600.0, 128, 1000 + k % 500};
}

std::string text_frame(const FrameContent& s) {
    std::string frame = "MRDY" + s.header + ",2021032," + std::to_string(s.hours) + ",1,7," +
                        std::to_string(s.inttime) +
                        ",500,3,0,2150,10500,5,6,7,8,9000,18000,-120,35,4,-5,42";
    for (int c = 0; c < CHANNELS; ++c)
        frame += "," + std::to_string(s.level + c % 700);
    return frame + ",77\r\n";
}

void put(std::string& out, std::uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

std::string binary_frame(const FrameContent& s) {
    std::string frame = "MRDX" + s.header;
    put(frame, 2021032, 4);
    put(frame, std::bit_cast<std::uint64_t>(s.hours), 8);
    for (const int v : {1, 7, s.inttime, 500, 3, 0, 2150})
        put(frame, static_cast<std::uint16_t>(v), 2);
    for (const int v : {10500, 5, 6, 7, 8})
        put(frame, static_cast<std::uint32_t>(v), 4);
    for (const int v : {9000, 18000, -120, 35, 4, -5})
        put(frame, static_cast<std::uint16_t>(v), 2);
    put(frame, 42, 4);
    for (int c = 0; c < CHANNELS; ++c)
        put(frame, static_cast<std::uint16_t>(s.level + c % 700), 2);
    frame.push_back(77);
    return frame;
}

fs::path recording(bool binary) {
    static const fs::path folder =
        fs::path("/dev/shm") / ("corvex-bench-" + std::to_string(::getpid()));
    const fs::path path = folder / (binary ? "binary.raw" : "text.raw");
    if (fs::exists(path))
        return path;
    fs::create_directories(folder);
    std::ofstream out(path, std::ios::binary);
    for (int k = 0; k < FRAMES; ++k) {
        const FrameContent s = frame_content(k);
        out << (binary ? binary_frame(s) : text_frame(s));
        const auto stamp = meridane::encode_mrdview_timestamp(1612186200.0 + k / 2);
        out.write(reinterpret_cast<const char*>(stamp.data()), stamp.size());
    }
    return path;
}

void plain_read(benchmark::State& state, bool binary) {
    const fs::path path = recording(binary);
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string content(fs::file_size(path), '\0');
        in.read(content.data(), static_cast<std::streamsize>(content.size()));
        benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

void pipeline(benchmark::State& state, bool binary) {
    const fs::path path = recording(binary);
    for (auto _ : state) {
        auto [tables, meta] = corvex::Corvex::read_selkora(path);
        corvex::format_timestamp(tables);
        const auto result = corvex::compute_light_minus_dark_static(
            std::move(tables), 5, "interpolate", nullptr, [](const std::string&) {});
        benchmark::DoNotOptimize(result.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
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

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(fs::path("/dev/shm") / ("corvex-bench-" + std::to_string(::getpid())), ignored);
    return 0;
}
