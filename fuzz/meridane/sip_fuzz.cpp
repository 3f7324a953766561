// Loading a .sip archive of arbitrary bytes through the Meridane driver's setup: extraction into
// the archive's own folder, the member filter and the definitions read from what it held.
#include "codecs/meridane/sip_archive.h"
#include "instruments/meridane.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path path =
        fs::temp_directory_path() / ("selkora-fuzz-sip-" + std::to_string(::getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fs::remove_all(folder());
    fs::create_directories(folder());
    const fs::path sip = folder() / "package.sip";
    std::ofstream(sip, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    static selkora::InstrumentSignals signal_set;
    try {
        // One flag per definition member, so that setup reads every one of them.
        selkora::List flags;
        for (const auto& name : meridane::archive_member_names(sip))
            if (meridane::is_definition_member(name))
                flags.emplace_back(false);
        const selkora::Map cfg{{"module", "meridane"},  {"model", "Fuzz"},
                               {"serial_number", "1"},  {"log_path", folder().string()},
                               {"log_products", false}, {"tdf_files", sip.string()},
                               {"immersed", flags}};
        selkora::Meridane driver("fuzz", cfg, signal_set);
        driver.setup(cfg);
    } catch (const std::exception&) {
        // Refusals are the expected outcome of most inputs; crashes and leaks are not.
    }
    return 0;
}
