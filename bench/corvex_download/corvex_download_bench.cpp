// File bytes per second of a Corvex download ("dump * PATH") through the driver's transfer, the
// instrument played by an in-process peer that answers each read with at most 4096 bytes of the
// hexadecimal reply, as a serial line does. The cost must grow linearly with the file: the
// throughput stays the same from 4 MB to 64 MB, and the memory stays one read's worth (the
// peak resident size is reported beside it).
#include "common/utc_time.h"
#include "instruments/corvex/file_download.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>

namespace {

constexpr std::size_t READ_BYTES = 4096; // what one serial read returns at most

// The instrument's reply to "dump * 0:\\DATA\\BIG.BIN": the file as hexadecimal lines of 32
// bytes, then the status line. Made on the fly: the peer holds no more than one read either.
class DumpPeer final : public selkora::Interface {
public:
    explicit DumpPeer(std::size_t file_bytes) : file_bytes_(file_bytes) {}

    bool is_open() const override { return true; }
    std::optional<double> timeout() const override { return 0.25; }
    std::string name() const override { return "peer"; }
    void open(const selkora::Map&) override {}
    std::size_t write(std::string_view data) override { return data.size(); }

    std::string read(std::optional<std::size_t>) override {
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        std::string piece;
        piece.reserve(READ_BYTES + 80);
        while (piece.size() < READ_BYTES && sent_ < file_bytes_) {
            const auto byte = static_cast<unsigned char>(sent_ * 131 + 7);
            piece += DIGITS[byte >> 4];
            piece += DIGITS[byte & 0xF];
            if (++sent_ % 32 == 0 || sent_ == file_bytes_)
                piece += "\r\n";
        }
        if (sent_ == file_bytes_ && !status_sent_) {
            piece += "$Ok \r\nCorvex> ";
            status_sent_ = true;
        }
        return piece;
    }

private:
    std::size_t file_bytes_;
    std::size_t sent_ = 0;
    bool status_sent_ = false;
};

void BM_DownloadThroughTheDriversTransfer(benchmark::State& state) {
    namespace fs = std::filesystem;
    const auto file_bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const fs::path folder = fs::temp_directory_path() / "selkora_bench_corvex_download";
    fs::create_directories(folder);
    std::int64_t progress_reports = 0;
    for (auto _ : state) {
        DumpPeer peer(file_bytes);
        selkora::FileDownload transfer(
            peer, selkora::SystemClock::instance(),
            {[] { return true; }, [&](std::int64_t) { ++progress_reports; },
             [](std::string_view bytes) { benchmark::DoNotOptimize(bytes.data()); }});
        const auto result = transfer.run("dump * 0:\\\\DATA\\\\BIG.BIN\r\n", folder);
        if (result.bytes != static_cast<std::int64_t>(file_bytes))
            state.SkipWithError(result.error.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(file_bytes) * state.iterations());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["progress_reports"] = static_cast<double>(progress_reports);
    fs::remove_all(folder);
}
BENCHMARK(BM_DownloadThroughTheDriversTransfer)
    ->Arg(4)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    // CPU time of the process: the machine's other load does not enter the throughput.
    ->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
