#pragma once
// The readers take paths: each input is written to a file on a RAM-backed folder first.
#include "fuzz/scratch_folder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvex::fuzzing {

// A folder of this process, emptied on every call.
inline std::filesystem::path fresh_folder() {
    static const std::filesystem::path folder = selkora::fuzzing::scratch_folder("corvex");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::filesystem::path write_input(const std::filesystem::path& path, const uint8_t* data,
                                         size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

} // namespace corvex::fuzzing
