#pragma once
// Checks made before logging starts, so that a bad prefix or an unwritable folder is reported
// to the operator at once rather than as failed records later.
#include <string>

namespace selkora {

// ValueError when the operator's file-name prefix holds a path separator, "..", or a
// character a file name cannot hold.
void validate_log_prefix(const std::string& prefix);

// Creates `folder` (with parents) when missing and writes and removes a probe file in it;
// IoError saying why when either fails.
void prepare_log_folder(const std::string& folder);

// The prefix the log writers get: `cover_prefix` followed by "_" when not empty, then the
// instrument's bare prefix.
std::string log_filename_prefix(const std::string& cover_prefix, const std::string& bare_prefix);

} // namespace selkora
