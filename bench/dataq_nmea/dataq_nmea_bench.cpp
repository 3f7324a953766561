// Targets on one core: 5 million evaluations a second of the reference equation, 200,000 DATAQ
// lines and 500,000 NMEA sentences a second through the drivers' parse.
#include "codecs/equation/equation.h"
#include "common/diag_log.h"
#include "instruments/dataq.h"
#include "instruments/nmea.h"

#include <benchmark/benchmark.h>

using namespace selkora;

namespace {

// Both drivers take this base entry, with raw and products logging set off so that the timed loops
// below measure parsing and no log writing is configured.
Map entry(const char* module) {
    return Map{{"model", "B"},       {"serial_number", "1"}, {"module", module},
               {"log_path", "/tmp"}, {"log_raw", false},     {"log_products", false}};
}

void equation_evaluations(benchmark::State& state) {
    // Compiling happens once, outside the timing, so each iteration times evaluate alone against
    // the same eight channel values.
    const auto equation = equation::Equation::compile("(c[1]-c[2])**2/3 + sqrt(abs(c[4]))");
    equation::Channels c = {1.5, 0.3, -2.0, 4.0, 0.1, 0.2, 0.3, 0.4};
    for (auto _ : state) {
        // Marking c as possibly changed on every pass stops the compiler from treating the
        // evaluation as a constant and lifting it out of the loop.
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(equation.evaluate(c));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(equation_evaluations);

void dataq_lines(benchmark::State& state) {
    // With the diagnostic console off, nothing the driver reports during setup or parsing is
    // written to the terminal inside the timings.
    diag::set_console_enabled(false);
    InstrumentSignals signal;
    Map cfg = entry("dataq");
    // Eight channels feed four variables, and each variable list (names, units, precision,
    // equations) has the same four entries in the same order.
    cfg["channels_enabled"] = List{0, 1, 2, 3, 4, 5, 6, 7};
    cfg["variable_names"] = List{"a", "b", "c", "d"};
    cfg["variable_units"] = List{"1", "1", "1", "1"};
    cfg["variable_precision"] = List{"%.3f", "%.3f", "%.3f", "%.3f"};
    cfg["variable_equations"] = List{"(c[1]-c[2])**2/3 + sqrt(abs(c[4]))", "c[5] * 2.5 - 1",
                                     "log10(abs(c[6]) + 1)", "c[7] / c[8]"};
    DATAQ dataq("b", cfg, signal);
    dataq.setup(cfg);
    // One line of eight comma-separated values, one for each enabled channel, is parsed again on
    // every pass.
    const std::string line = "1.2345,-0.5321,3.1415,9.9999,-9.9999,0.0001,2.7182,-1.4142";
    for (auto _ : state)
        benchmark::DoNotOptimize(dataq.parse(line));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(dataq_lines);

void nmea_sentences(benchmark::State& state) {
    diag::set_console_enabled(false);
    InstrumentSignals signal;
    Map cfg = entry("nmea");
    // The eight names line up with the eight types below; units and precision are the same empty
    // text and "%s" for all eight, filled by List(8, Value(...)).
    cfg["variable_names"] = List{"timestamp", "latitude",       "longitude", "gps_qual",
                                 "num_sats",  "horizontal_dil", "altitude",  "geo_sep"};
    cfg["variable_types"] = List{"str", "float", "float", "int", "int", "float", "float", "float"};
    cfg["variable_units"] = List(8, Value(""));
    cfg["variable_precision"] = List(8, Value("%s"));
    NMEA nmea("b", cfg, signal);
    nmea.setup(cfg);
    // The same GGA sentence is parsed on every pass, so the figure is for one sentence shape.
    const std::string sentence =
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";
    for (auto _ : state)
        benchmark::DoNotOptimize(nmea.parse(sentence));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(nmea_sentences);

} // namespace

// The macro supplies main, which runs the three benchmarks registered above.
BENCHMARK_MAIN();
