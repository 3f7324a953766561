#pragma once
// Running an external program without a shell: an argument list, a working folder, exactly the
// given environment, and its output streams appended to files.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvex {

struct ChildProcessRequest {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path working_folder;
    std::map<std::string, std::string> environment;
    std::filesystem::path output_file;
    // Standard error, when not into output_file.
    std::filesystem::path error_file;
};

// Runs the program to its end and returns its exit status (128 + signal when a signal ended
// it). IoError when it cannot be started or the output file cannot be opened.
int run_child_process(const ChildProcessRequest& request);

} // namespace corvex
