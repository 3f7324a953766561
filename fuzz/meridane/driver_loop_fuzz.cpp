// The Meridane driver's frame loop on arbitrary bytes, cut into chunks where the input says:
// the fixture definitions (binary frames with checksum, a text terminator, text frames), both
// logs active in a temporary folder.
#include "fuzz/scratch_folder.h"
#include "instruments/meridane.h"

#include <cstdint>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

selkora::Meridane& driver() {
    static selkora::InstrumentSignals signal_set;
    static selkora::Meridane* instance = [] {
        const fs::path fixtures = fs::path(SELKORA_FIXTURES) / "meridane";
        const fs::path folder = selkora::fuzzing::scratch_folder("loop");
        const selkora::Map cfg{{"module", "meridane"},
                               {"model", "Fuzz"},
                               {"serial_number", "1"},
                               {"log_path", folder.string()},
                               {"log_products", true},
                               {"length", 1},
                               {"tdf_files", selkora::List{(fixtures / "hpl.cal").string(),
                                                           (fixtures / "hed.cal").string(),
                                                           (fixtures / "ylz.tdf").string()}},
                               {"immersed", selkora::List{false, true, false}}};
        auto* driver = new selkora::Meridane("fuzz", cfg, signal_set);
        driver->setup(cfg);
        driver->log_start();
        return driver;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    selkora::Meridane& meridane = driver();
    static double t = 1710495005;
    // The first byte chooses the chunk length, so a frame is cut anywhere.
    const std::size_t chunk = size > 0 ? 1 + data[0] % 64 : 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 1; at < size; at += chunk)
        meridane.data_received(bytes.substr(at, chunk), t += 0.01);
    return 0;
}
