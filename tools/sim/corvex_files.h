#pragma once
// The simulated Corvex's file system: a real folder (sub-folders become "Dir" entries, names as
// they are) or a small seeded tree; paths from the root "0:", separated by two backslashes,
// matched without regard to case.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::sim {

struct CorvexFile {
    std::string name;
    bool is_dir = false;
    std::string bytes; // the content of a seeded file
    std::string date;  // YYYY-MM-DD HH:MM:SS
    std::vector<CorvexFile> children;
    // A file of a real folder is read when it is sent, piece by piece, never held whole.
    std::filesystem::path source;
    std::uintmax_t source_size = 0;

    std::uintmax_t size() const { return source.empty() ? bytes.size() : source_size; }
    // Calls `piece` with the content in pieces of at most `length` bytes, in order.
    void read_pieces(std::size_t length, const std::function<void(std::string_view)>& piece) const;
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
