// DATAQ and TaraTSG lines on arbitrary bytes: a row of the configured width or a value error.
#include "common/diag_log.h"
#include "common/errors.h"
#include "instruments/dataq.h"
#include "instruments/taratsg.h"

#include <cstdint>
#include <cstdlib>

using namespace selkora;

namespace {

// Both drivers share this base entry, in which only the module differs; raw and product logging
// are off, so parsing writes no files.
Map entry(const char* module) {
    return Map{{"model", "F"},       {"serial_number", "1"}, {"module", module},
               {"log_path", "/tmp"}, {"log_raw", false},     {"log_products", false}};
}

struct Drivers {
    InstrumentSignals signal;
    std::unique_ptr<DATAQ> dataq;
    std::unique_ptr<TaraTSG> tsg;

    Drivers() {
        diag::set_console_enabled(false);
        Map dataq_cfg = entry("dataq");
        // Three channels are enabled, and the single variable is computed from them by an
        // equation; abs keeps the argument of sqrt non-negative.
        dataq_cfg["channels_enabled"] = List{0, 3, 5};
        dataq_cfg["variable_names"] = List{"x"};
        dataq_cfg["variable_units"] = List{"1"};
        dataq_cfg["variable_precision"] = List{"%.3f"};
        dataq_cfg["variable_equations"] = List{"(c[1]-c[4])**2/3 + sqrt(abs(c[6]))"};
        dataq = std::make_unique<DATAQ>("d", dataq_cfg, signal);
        dataq->setup(dataq_cfg);
        tsg = std::make_unique<TaraTSG>("t", entry("taratsg"), signal);
        tsg->setup(entry("taratsg"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The drivers are built once, on the first input, and reused by every run after it.
    static Drivers drivers;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        // A line that parses without a ValueError must give exactly the configured row width; any
        // other width aborts, so the fuzzer records it.
        if (drivers.dataq->parse(line).size() != 4)
            std::abort();
    } catch (const ValueError&) {
    }
    // A separate try lets a line that DATAQ refused still reach TaraTSG.
    try {
        if (drivers.tsg->parse(line).size() != 5)
            std::abort();
    } catch (const ValueError&) {
    }
    return 0;
}
