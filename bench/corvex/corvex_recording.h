#pragma once
// Selkora raw logs of two-head Corvex frames for the benchmarks, text or binary, on a
// RAM-backed folder: heads 1001 and 1002 in turn, one frame in ten a dark, each head at 1 Hz
// from 2021-02-01 13:30 UTC. And the plain read the pipelines are measured against.
#include "codecs/meridane/mrdview_timestamp.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvex::bench {

constexpr int CHANNELS = 2048;

// Frame k of a recording.
struct FrameContent {
    std::string header;
    double hours;
    int inttime;
    int level;
};

inline FrameContent frame_content(int k) {
    const std::string type = k % 20 < 2 ? "DZ" : "LZ";
    return {type + (k % 2 == 0 ? "1001" : "1002"), 13.5 + k / 2 / 3600.0, 128, 1000 + k % 500};
}

inline std::string text_frame(const FrameContent& s) {
    std::string frame = "MRDY" + s.header + ",2021032," + std::to_string(s.hours) + ",1,7," +
                        std::to_string(s.inttime) +
                        ",500,3,0,2150,10500,5,6,7,8,9000,18000,-120,35,4,-5,42";
    for (int c = 0; c < CHANNELS; ++c)
        frame += "," + std::to_string(s.level + c % 700);
    return frame + ",77\r\n";
}

inline void put(std::string& out, std::uint64_t bits, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

inline std::string binary_frame(const FrameContent& s) {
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

// This process's folder on /dev/shm.
inline std::filesystem::path scratch_folder(const std::string& name) {
    return std::filesystem::path("/dev/shm") / (name + "-" + std::to_string(::getpid()));
}

// `frames` frames in `folder`, written once: "text.raw" or "binary.raw".
inline std::filesystem::path recording(const std::filesystem::path& folder, int frames,
                                       bool binary) {
    const std::filesystem::path path = folder / (binary ? "binary.raw" : "text.raw");
    if (std::filesystem::exists(path))
        return path;
    std::filesystem::create_directories(folder);
    std::ofstream out(path, std::ios::binary);
    for (int k = 0; k < frames; ++k) {
        const FrameContent s = frame_content(k);
        out << (binary ? binary_frame(s) : text_frame(s));
        const auto stamp = meridane::encode_mrdview_timestamp(1612186200.0 + k / 2);
        out.write(reinterpret_cast<const char*>(stamp.data()), stamp.size());
    }
    return path;
}

// Reading the whole file into memory: the pace the pipelines are measured against.
inline void plain_read(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string content(std::filesystem::file_size(path), '\0');
        in.read(content.data(), static_cast<std::streamsize>(content.size()));
        benchmark::DoNotOptimize(content.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

} // namespace corvex::bench
