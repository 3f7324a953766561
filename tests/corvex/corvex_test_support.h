/*
 * Helpers shared by the Corvex tests: reading fixture files as text or JSON, a self-removing
 * temporary folder, a spectral channel lookup by number and the key list of a FrameTables.
 */
#pragma once
// Fixtures of the Corvex library tests: the committed recordings, their expected values, and
// temporary folders.
#include "common/json.h"
#include "corvex/frame_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace corvex::testing {

inline const std::filesystem::path FIXTURES = std::filesystem::path(SELKORA_FIXTURES) / "corvex";

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline selkora::Map fixture_json(const std::string& name) {
    return selkora::parse_json(read_file(FIXTURES / name)).as_map();
}

// A fresh folder removed with the object.
class TempDir {
public:
    // Two random numbers in the name keep concurrent tests apart.
    TempDir() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("corvex-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    // Errors are ignored so the destructor never throws.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The value of a spectral channel by number.
inline double channel(const FrameTable& table, std::size_t row, std::int64_t number) {
    // A channel that is not found adds a failure and returns 0 so the test can go on.
    for (std::size_t c = 0; c < table.channels.size(); ++c)
        if (table.channels[c] == Channel{number})
            return table.row(row)[c];
    ADD_FAILURE() << "no channel " << number;
    return 0;
}

inline std::vector<std::string> keys(const FrameTables& tables) {
    std::vector<std::string> names;
    // Keys come out in the container's iteration order.
    for (const auto& [key, table] : tables)
        names.push_back(key);
    return names;
}

} // namespace corvex::testing
