#pragma once
// Unpacking of definition archives (.sip, which are zip files).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace meridane {

// Extracts every member of the zip archive at `archive` into the folder that holds it,
// replacing files of the same names, and returns the extracted files in archive order.
// A member whose name is absolute, holds "..", or starts with a drive prefix would land outside
// that folder: the archive is then refused with CalibrationFileError before anything is written.
std::vector<std::filesystem::path> extract_archive(const std::filesystem::path& archive);
// The same into `folder` (created when missing).
std::vector<std::filesystem::path> extract_archive(const std::filesystem::path& archive,
                                                   const std::filesystem::path& folder);

// The names of the archive's members, in archive order, without extracting anything.
std::vector<std::string> archive_member_names(const std::filesystem::path& archive);

// True for a member the Meridane driver reads as a definition: extension ".cal" or ".tdf" in any
// case, base name not beginning with "." (hidden files and the resource forks of other systems).
bool is_definition_member(std::string_view name);

} // namespace meridane
