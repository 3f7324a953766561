/*
 * Supplies throwaway folders under the system temporary directory and whole-file binary read and
 * write helpers. FIXTURES is the meridane subfolder of the directory that the SELKORA_FIXTURES
 * macro names.
 */
#pragma once
// Temporary folders and file helpers for the codec's file tests.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace meridane::testing {

inline const std::filesystem::path FIXTURES = std::filesystem::path(SELKORA_FIXTURES) / "meridane";

// A fresh folder removed with the object.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("meridane-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, because the iterator starts at end of
    // stream.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    // The temporary stream truncates the file and is flushed and closed at the end of this
    // statement.
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace meridane::testing
