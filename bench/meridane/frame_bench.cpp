// Throughput of finding, decoding and calibrating 2048-channel frames, beside a plain copy of
// the same bytes.
#include "codecs/meridane/instrument.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>

namespace {

using meridane::Instrument;
using meridane::Parser;

// Every channel count below follows from this: 2048 definition lines, 4096 binary channel bytes
// and 2048 comma-separated text values.
constexpr int CHANNELS = 2048;

// Builds a parser from definition text held in memory. The empty callback drops the parser's
// messages, and the parser is returned by value, either for registration or for its frame layout.
Parser definition(const std::string& text) {
    Parser parser;
    std::istringstream in(text);
    parser.read(in, [](const std::string&) {});
    return parser;
}

// Writes one LU definition and its calibration line per channel. Wavelengths step by 0.25 from
// 350, so channel 2047 sits at 861.75, and the first coefficient cycles through 800..849. The
// length and code arguments fill the size and type columns, here 2 and BU.
std::string channel_lines(const std::string& length, const std::string& code) {
    std::string text;
    for (int i = 0; i < CHANNELS; ++i)
        text += "LU " + std::to_string(350.0 + i * 0.25) + " 'uW/cm^2/nm/sr' " + length + " " +
                code + " 1 OPTIC3\n" + std::to_string(800 + i % 50) + " 0.0125 1.34 0.128\n";
    return text;
}

// 10-byte header, 2048 two-byte channels and 63 bytes of auxiliary fields: 4169 bytes.
std::string binary_definition() {
    return "INSTRUMENT MRDHPL '' 6 AS 0 NONE\nSN 0001 '' 4 AS 0 NONE\n"
           "DATEFIELD NONE 'YYYYDDD' 4 BS 0 COUNT\n"
           "TIMEFIELD NONE 'HH.hh' 8 BD 0 COUNT\n"
           "INTTIME LU 'sec' 2 BU 1 POLYU\n0 0.001\n"
           "SAMPLE NONE '' 2 BU 0 COUNT\n"
           "DARK_AVE NONE '' 2 BU 0 COUNT\n"
           "DARK_SDV NONE '' 2 BU 0 COUNT\n"
           "TEMP SPEC 'C' 4 BF 1 POLYU\n-5 0.01\n"
           "PRES NONE 'm' 4 BF 1 POLYU\n0 1.02\n"
           "TILT X 'deg' 4 BF 0 COUNT\n"
           "TILT Y 'deg' 4 BF 0 COUNT\n"
           "FRAME COUNTER '' 1 BU 0 COUNT\n"
           "TIMER NONE 's' 8 BD 0 COUNT\n"
           "REF NONE '' 4 BU 0 COUNT\n"
           "VOLT NONE 'V' 4 BF 1 POLYU\n0 1\n"
           "BOARD TEMP 'C' 4 BF 0 COUNT\n"
           "MODE NONE '' 3 AS 0 COUNT\n" +
           channel_lines("2", "BU") + "CHECK SUM '' 1 BU 0 COUNT\nCRLF TERMINATOR '' 2 BU 0 NONE\n";
}

// Builds one complete binary frame from the parser's header and frame length; every byte the code
// does not set stays zero.
std::string binary_frame(const Parser& parser) {
    std::string frame = parser.frame_header;
    frame.resize(static_cast<std::size_t>(parser.frame_length), '\0');
    // Channels sit just before the check-sum byte and CR LF: 4169 - 3 - 4096 = 4070, right after
    // the 10-byte header and the 60 bytes of other auxiliary fields.
    std::size_t offset = frame.size() - 3 - CHANNELS * 2;
    // Byte 22 is the first integration-time byte, after the 10-byte header, the 4-byte date and
    // the 8-byte time.
    frame[10 + 4 + 8] = 0x01; // 256 ms integration time
    for (int i = 0; i < CHANNELS; ++i) {
        // The first byte of each channel cycles through 0x0c..0x13 and the second is the low eight
        // bits of i; for example, channel 9 is 0x0d, 0x09.
        frame[offset++] = static_cast<char>(0x0c + i % 8);
        frame[offset++] = static_cast<char>(i);
    }
    // The sum is taken once every other byte is in place, while its own slot and the CR LF are
    // still zero.
    frame[frame.size() - 3] = static_cast<char>(Instrument::compute_check_sum(frame));
    frame[frame.size() - 2] = '\r';
    frame[frame.size() - 1] = '\n';
    return frame;
}

// A 10-character instrument name, then date, time, integration time and 2048 counts, each of
// variable length and each preceded by a one-character comma delimiter field, ended by CR LF.
std::string text_definition() {
    std::string text = "VLF_INSTRUMENT MRDYLZ0001 '' 10 AS 0 NONE\n"
                       "FIELD NONE ',' 1 AS 0 DELIMITER\nDATEFIELD NONE '' V AI 0 COUNT\n"
                       "FIELD NONE ',' 1 AS 0 DELIMITER\nTIMEFIELD NONE '' V AF 0 COUNT\n"
                       "FIELD NONE ',' 1 AS 0 DELIMITER\nINTTIME LU 'sec' V AI 1 POLYU\n0 0.001\n";
    for (int i = 0; i < CHANNELS; ++i)
        text += "FIELD NONE ',' 1 AS 0 DELIMITER\nLU " + std::to_string(i) +
                " 'uW' V AI 1 OPTIC3\n" + std::to_string(800 + i % 50) + " 0.0125 1.34 0.128\n";
    return text + "TERMINATOR NONE '\\x0d\\x0a' 2 AS 0 DELIMITER\n";
}

std::string text_frame() {
    // The leading values follow the definition's order: instrument name, date, time and an
    // integration time of 256.
    std::string frame = "MRDYLZ0001,2021091,1.034293,256";
    for (int i = 0; i < CHANNELS; ++i)
        frame += "," + std::to_string(3000 + (i * 37) % 20000);
    return frame + "\r\n";
}

// Times finding plus parsing of one frame per iteration; the definition is registered once,
// outside the timed loop.
void run_codec(benchmark::State& state, const std::string& definition_text,
               const std::string& frame) {
    Instrument codec([](const std::string&) {});
    codec.register_parser(definition(definition_text));
    // Two stray bytes ahead of the frame make find_frame scan past them to the header on every
    // iteration.
    const std::string buffer = "\x01\x02" + frame;
    for (auto _ : state) {
        const meridane::FrameSearch found = codec.find_frame(buffer);
        auto result = codec.parse_frame(found.frame, found.frame_header, {true});
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes count the frame alone, not the two leading bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BinaryFrame(benchmark::State& state) {
    const std::string text = binary_definition();
    // The frame comes from a second parser over the same text, because binary_frame needs the
    // header and length that only a parser provides.
    run_codec(state, text, binary_frame(definition(text)));
}

void BM_TextFrame(benchmark::State& state) {
    run_codec(state, text_definition(), text_frame());
}

// Baseline: the cost of moving the same frame's bytes once, to set beside the codec figures.
void copy_bytes(benchmark::State& state, const std::string& frame) {
    std::string target(frame.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(target.data());
        // ClobberMemory keeps the copy's stores from being dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CopyBinaryFrame(benchmark::State& state) {
    copy_bytes(state, binary_frame(definition(binary_definition())));
}

void BM_CopyTextFrame(benchmark::State& state) {
    copy_bytes(state, text_frame());
}

} // namespace

// Each codec benchmark is registered next to its copy baseline.
BENCHMARK(BM_BinaryFrame);
BENCHMARK(BM_CopyBinaryFrame);
BENCHMARK(BM_TextFrame);
BENCHMARK(BM_CopyTextFrame);
BENCHMARK_MAIN();
