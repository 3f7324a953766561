/*
 * Checks a log destination before logging starts. The file name prefix must hold no separators,
 * reserved characters or control characters. The folder must exist or be created, and it must
 * accept a real write. The final prefix joins the cover part and the bare part.
 */
#include "instruments/log_destination.h"

#include "common/errors.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace selkora {

namespace fs = std::filesystem;

void validate_log_prefix(const std::string& prefix) {
    static const std::string FORBIDDEN = "/\\:*?\"<>|";
    for (const char c : prefix) {
        // Control characters below 0x20 are refused, along with the listed path and wildcard
        // characters.
        if (FORBIDDEN.find(c) != std::string::npos || static_cast<unsigned char>(c) < 0x20)
            throw ValueError("The file name prefix cannot hold the character '" +
                             std::string(1, c) + "'.");
    }
    // ".." is refused anywhere in the prefix (for example "a..b"), not only as a whole name.
    if (prefix.find("..") != std::string::npos)
        throw ValueError("The file name prefix cannot hold \"..\".");
}

void prepare_log_folder(const std::string& folder) {
    if (folder.empty())
        throw IoError("No logging directory is set.");
    std::error_code error;
    // Creates any missing parent folders; a folder that already exists is not an error.
    fs::create_directories(folder, error);
    if (error)
        throw IoError("Unable to create logging directory " + folder + ": " + error.message());
    // The process id in the probe name keeps two processes that log to one folder from using the
    // same probe file.
    const fs::path probe = fs::path(folder) / (".selkora_write_test_" + std::to_string(::getpid()));
    std::ofstream out(probe, std::ios::binary);
    out << "probe";
    out.flush();
    // errno is saved before close and remove can change it.
    const int write_error = errno;
    const bool written = static_cast<bool>(out);
    out.close();
    // The probe goes whether it could be written or not: a full disk keeps no trace of it.
    fs::remove(probe, error);
    if (!written)
        throw IoError("Unable to write in logging directory " + folder + ": " +
                      std::strerror(write_error));
}

std::string log_filename_prefix(const std::string& cover_prefix, const std::string& bare_prefix) {
    // Example: cover "C" and bare "B" give "C_B", and an empty cover gives just "B".
    return cover_prefix.empty() ? bare_prefix : cover_prefix + "_" + bare_prefix;
}

} // namespace selkora
