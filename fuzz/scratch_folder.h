#pragma once
// A scratch folder of this fuzzing process on a RAM-backed file system, removed when the process
// exits: a target whose inputs become files or logs would otherwise leave a folder behind at
// every run, and the driver's logs grow by megabytes a minute.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace selkora::fuzzing {

// Call once per process (each target has one scratch folder).
inline std::filesystem::path scratch_folder(std::string_view name) {
    static std::filesystem::path folder;
    folder = std::filesystem::path("/dev/shm") /
             ("selkora-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

} // namespace selkora::fuzzing
