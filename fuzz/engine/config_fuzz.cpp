// The configuration reader on arbitrary file contents: JSON, byte strings, the array form.
#include "common/cfg.h"
#include "common/diag_log.h"
#include "fuzz/scratch_folder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

using namespace selkora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = [] {
        diag::set_console_enabled(false);
        diag::get("CFG")->set_level(spdlog::level::off);
        return selkora::fuzzing::scratch_folder("cfg") / "selkora_cfg.json";
    }();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Cfg cfg(file);
    try {
        cfg.read();
        cfg.write();
        Cfg again(file);
        again.read();
        if (!(again.instruments == cfg.instruments))
            __builtin_trap(); // what was written must read back the same
    } catch (const std::exception&) {
    }
    return 0;
}
