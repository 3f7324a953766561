#include "corvex/recording_files.h"

#include "common/errors.h"
#include "common/file_times.h"
#include "corvex/timestamps.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace corvex {

std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + path.string());
    std::string content;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error) {
        content.resize(static_cast<std::size_t>(size));
        in.read(content.data(), static_cast<std::streamsize>(content.size()));
        content.resize(static_cast<std::size_t>(in.gcount()));
    }
    // Whatever the size said, read to the end.
    content.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return content;
}

selkora::Map file_metadata(const std::filesystem::path& path, const std::string& name) {
    const selkora::FileTimes times = selkora::file_times(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return selkora::Map{
        {"file_name", name},
        {"file_size", static_cast<long long>(error ? 0 : size)},
        {"file_created", format_time(seconds_to_time(times.created))},
        {"file_modified", format_time(seconds_to_time(times.modified))},
    };
}

} // namespace corvex
