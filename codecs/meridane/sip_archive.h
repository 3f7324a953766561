#pragma once
// Unpacking of definition archives (.sip, which are zip files).
#include <filesystem>
#include <vector>

namespace meridane {

// Extracts every member of the zip archive at `archive` into the folder that holds it,
// replacing files of the same names, and returns the extracted files in archive order.
// A member whose name is absolute, holds "..", or starts with a drive prefix would land outside
// that folder: the archive is then refused with CalibrationFileError before anything is written.
std::vector<std::filesystem::path> extract_archive(const std::filesystem::path& archive);

} // namespace meridane
