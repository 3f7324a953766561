#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brosnel_test {

struct ProgramResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the brosnel executable as a child process in folder, with argv[0] set to "Brosnel" and
// the given further arguments, and collects its two output streams.
ProgramResult run_brosnel_program(const std::filesystem::path& folder,
                                  const std::vector<std::string>& arguments);

std::string read_file(const std::filesystem::path& path);

} // namespace brosnel_test
