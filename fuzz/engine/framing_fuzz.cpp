// Framing and the generic parser on arbitrary bytes, cut into chunks at arbitrary points.
#include "common/diag_log.h"
#include "instruments/instrument.h"

#include <cstddef>
#include <cstdint>

using namespace selkora;

namespace {

Instrument& instrument() {
    static InstrumentSignals signal_set;
    static Instrument* generic = [] {
        diag::set_console_enabled(false);
        diag::get("Instrument")->set_level(spdlog::level::off);
        const Map cfg{{"model", "F"},
                      {"serial_number", "1"},
                      {"module", "generic"},
                      {"separator", Bytes{","}},
                      {"terminator", Bytes{"\r\n"}},
                      {"log_path", ""},
                      {"log_raw", false},
                      {"log_products", false},
                      {"variable_columns", List{0, -1, 2}},
                      {"variable_types", List{"int", "float", "float"}},
                      {"variable_names", List{"a", "b", "c"}},
                      {"variable_units", List{"", "", ""}},
                      {"variable_precision", List{"%d", "%.3f", "%g"}}};
        auto* i = new Instrument("fuzz", cfg, signal_set);
        i->setup(cfg);
        return i;
    }();
    return *generic;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses where the input is cut in two chunks.
    const std::size_t cut = data[0] % size;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    Instrument& generic = instrument();
    generic.data_received(bytes.substr(0, std::min(cut, bytes.size())), 0);
    generic.data_received(bytes.substr(std::min(cut, bytes.size())), 1);
    generic.data_received("\r\n", 2); // leave an empty buffer for the next input
    return 0;
}
