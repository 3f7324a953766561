#pragma once
// What every reader does with the file itself: read it whole and describe it.
#include "common/value.h"

#include <filesystem>
#include <string>

namespace corvex {

// The whole file; IoError when it cannot be read.
std::string read_whole_file(const std::filesystem::path& path);

// file_name (`name`), file_size, file_created and file_modified (UTC times as text).
selkora::Map file_metadata(const std::filesystem::path& path, const std::string& name);

} // namespace corvex
