#pragma once
// Seeds written at start into an empty corpus folder, so a first run begins from realistic
// inputs rather than from nothing.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace selkora::fuzzing {

// Writes `seeds` into the corpus folder (the first argument that is not a flag) when it is
// missing or empty; a single input given to replay is left alone.
inline void write_seeds(int argc, char** argv, const std::vector<std::string>& seeds) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            continue;
        const std::filesystem::path corpus = argv[i];
        std::error_code error;
        if (std::filesystem::exists(corpus, error) && !std::filesystem::is_directory(corpus))
            return;
        std::filesystem::create_directories(corpus, error);
        if (error || !std::filesystem::is_empty(corpus, error))
            return;
        for (std::size_t n = 0; n < seeds.size(); ++n)
            std::ofstream(corpus / ("seed-" + std::to_string(n)), std::ios::binary) << seeds[n];
        return;
    }
}

} // namespace selkora::fuzzing
