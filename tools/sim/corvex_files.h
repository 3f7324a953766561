#pragma once
// The simulated Corvex's file system: a real folder (sub-folders become "Dir" entries, names as
// they are) or a small seeded tree; paths from the root "0:", separated by two backslashes,
// matched without regard to case.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::sim {

struct CorvexFile {
    std::string name;
    bool is_dir = false;
    std::string bytes;
    std::string date; // YYYY-MM-DD HH:MM:SS
    std::vector<CorvexFile> children;
};

// CONFIG.BCK of 512 bytes, DATA with two files, an empty FREEFALL.
CorvexFile seeded_corvex_files(std::mt19937_64& random);
// The tree of a real folder. Throws std::invalid_argument when it is not a folder.
CorvexFile corvex_files_from(const std::filesystem::path& folder);

// The entry at `path` ("0:", "0:\\DATA\\x.txt"), or nullptr. `canonical` receives the path
// with the names as stored.
const CorvexFile* find_corvex_file(const CorvexFile& root, std::string_view path,
                                   std::string* canonical = nullptr);

} // namespace selkora::sim
