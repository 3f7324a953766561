// SUNA V2 frames per second through parsing and the products-log row text, the work the driver
// does for each frame that it logs.
#include "codecs/suna/frame.h"
#include "common/printf_format.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Number of distinct frames the benchmark cycles through.
constexpr int FRAMES = 200;

const std::vector<std::string>& frames() {
    // Built once, on the first call; the fixed seed makes every run see the same frames.
    static const std::vector<std::string> texts = [] {
        const suna::FrameLayout& layout = suna::suna_v2_layout();
        std::mt19937_64 random(1);
        std::uniform_int_distribution<int> counts(800, 30000);
        std::uniform_real_distribution<double> real(-5, 30);
        std::vector<std::string> out;
        for (int i = 0; i < FRAMES; ++i) {
            std::string text = "SATSLF0345";
            // Field 0 is the fixed name. Each later field gets either an integer count in
            // 800..30000 or a real in -5..30, printed with std::to_string's six decimals, chosen
            // by the layout's field type.
            for (std::size_t f = 1; f < layout.fields.size(); ++f)
                text += "," + (layout.fields[f].type == suna::FieldType::integer
                                   ? std::to_string(counts(random))
                                   : std::to_string(real(random)));
            out.push_back(std::move(text));
        }
        return out;
    }();
    return texts;
}

void BM_ParseAndProductsRow(benchmark::State& state) {
    const suna::FrameLayout& layout = suna::suna_v2_layout();
    std::vector<selkora::PrintfFormat> formats;
    // Formats are parsed once, outside the timed loop. formats[f] is paired with values[f], so a
    // parsed frame may not hold more values than the layout has fields.
    for (const auto& field : layout.fields)
        formats.push_back(selkora::PrintfFormat::parse(field.format));
    const auto& texts = frames();
    std::size_t bytes = 0, i = 0;
    std::string row;
    for (auto _ : state) {
        const suna::ParsedFrame frame = suna::parse_frame(texts[i], layout);
        row.clear();
        for (std::size_t f = 0; f < frame.values.size(); ++f) {
            if (f)
                row += ',';
            formats[f].append_to(row, frame.values[f]);
        }
        benchmark::DoNotOptimize(row.data());
        bytes += texts[i].size();
        // i wraps from 199 back to 0, so every frame text is reused in turn.
        i = (i + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes are the input text consumed, summed per iteration because the frames differ in length.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseAndProductsRow);

} // namespace

BENCHMARK_MAIN();
