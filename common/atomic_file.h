#pragma once
// Replacing a file whole: the content goes to a temporary file beside it, which is then renamed
// over it, so a reader never sees half a file and a failure leaves the old one.
#include <filesystem>
#include <string>

namespace selkora {

// IoError "Unable to write <what> <path>: <reason>"; the temporary file is then removed.
void write_file_atomically(const std::filesystem::path& file, const std::string& content,
                           const std::string& what = "file");

} // namespace selkora
