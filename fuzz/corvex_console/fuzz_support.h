#pragma once
// What the console targets share: a scratch folder of this process, and the seeds.
#include "fuzz/seed_corpus.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvex_console::fuzzing {

using selkora::fuzzing::write_seeds;

// A folder of this process on a RAM-backed file system, removed when the process exits (the
// driver's logs grow by megabytes a minute). One per process.
inline std::filesystem::path scratch_folder(std::string_view name) {
    static std::filesystem::path folder;
    folder = std::filesystem::path("/dev/shm") /
             ("corvex-console-" + std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

} // namespace corvex_console::fuzzing
