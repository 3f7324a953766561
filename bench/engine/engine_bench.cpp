// The generic instrument's hot path: framing, parsing and both log writers, beside a plain
// write of the same bytes to a file (the ceiling), and the same path with every products row
// forwarded to a UDP socket on 127.0.0.1 (target: within 1.3 times the time without).
// Files go to a RAM-backed folder.
#include "common/diag_log.h"
#include "instruments/instrument.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

constexpr double T0 = 1710495005.0;
constexpr int PACKETS_PER_CHUNK = 256;

fs::path bench_folder() {
    const fs::path ram = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path folder = ram / ("selkora_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// A chunk of 5-column lines as a CTD-like instrument sends them.
std::string make_chunk() {
    std::string chunk;
    for (int i = 0; i < PACKETS_PER_CHUNK; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%d,%.3f,%.4f,%.2f,%d\r\n", 100000 + i, 18.0 + i * 0.001,
                      4.2 + i * 0.0001, 10.0 + i * 0.01, i % 2);
        chunk += line;
    }
    return chunk;
}

Map generic_cfg(const fs::path& folder) {
    return Map{{"model", "GEN"},
               {"serial_number", "001"},
               {"module", "generic"},
               {"separator", Bytes{","}},
               {"terminator", Bytes{"\r\n"}},
               {"log_path", folder.string()},
               {"log_raw", true},
               {"log_products", true},
               {"variable_columns", List{0, 1, 2, 3, 4}},
               {"variable_types", List{"int", "float", "float", "float", "int"}},
               {"variable_names", List{"count", "temp", "cond", "pres", "status"}},
               {"variable_units", List{"1", "degC", "S/m", "dbar", "1"}},
               {"variable_precision", List{"%d", "%.3f", "%.4f", "%.2f", "%d"}}};
}

// What the instrument exposes for the benchmark: the per-chunk flush of the reader loop.
class BenchInstrument : public Instrument {
public:
    using Instrument::Instrument;
    void flush(double now) { flush_logs(now); }
};

// A UDP socket bound on 127.0.0.1 that nobody reads: the kernel takes the datagrams as a real
// peer would, and drops them once its buffer is full.
class LoopbackSink {
public:
    LoopbackSink() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSink() { ::close(fd_); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_;
    int port_ = 0;
};

void run_pipeline(benchmark::State& state, bool forwarding) {
    diag::set_console_enabled(false);
    const fs::path folder = bench_folder();
    InstrumentSignals signal_set;
    LoopbackSink sink;
    Map cfg = generic_cfg(folder);
    if (forwarding)
        cfg["udp_forward"] = sink.address();
    BenchInstrument instrument("bench", cfg, signal_set);
    instrument.setup(cfg);
    instrument.log_start();
    const std::string chunk = make_chunk();
    double t = T0;
    for (auto _ : state) {
        instrument.data_received(chunk, t);
        instrument.flush(t);
        t += 0.001;
    }
    instrument.log_stop();
    state.SetItemsProcessed(state.iterations() * PACKETS_PER_CHUNK);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
    // Rows the sender could not keep up with at this rate (far above any instrument's).
    if (const auto failures = instrument.forward_failures())
        state.counters["not_forwarded"] = static_cast<double>(*failures);
    fs::remove_all(folder);
}

void BM_GenericPipeline(benchmark::State& state) {
    run_pipeline(state, false);
}
BENCHMARK(BM_GenericPipeline);

void BM_GenericPipelineForwarding(benchmark::State& state) {
    run_pipeline(state, true);
}
BENCHMARK(BM_GenericPipelineForwarding);

void BM_PlainWrite(benchmark::State& state) {
    const fs::path folder = bench_folder();
    std::FILE* file = std::fopen((folder / "plain.raw").c_str(), "wb");
    const std::string chunk = make_chunk();
    for (auto _ : state) {
        std::fwrite(chunk.data(), 1, chunk.size(), file);
        std::fflush(file);
    }
    std::fclose(file);
    state.SetItemsProcessed(state.iterations() * PACKETS_PER_CHUNK);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
    fs::remove_all(folder);
}
BENCHMARK(BM_PlainWrite);

} // namespace

BENCHMARK_MAIN();
