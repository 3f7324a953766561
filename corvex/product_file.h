#pragma once
// Where a container's file goes and how it appears: in the folder (and the deployment folder),
// under the reference's name, written under a temporary name and renamed when complete.
#include "corvex/reference.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace corvex {

// `path`, or `path` / ref.get_dirname() with `append_deployment_dir`, created when missing.
std::filesystem::path product_folder(const std::filesystem::path& path, const Reference& ref,
                                     bool append_deployment_dir);

// `folder` / `name` for a name made from a reference: one file or folder name, never a path
// (ValueError "Unsafe file name: {name}").
std::filesystem::path join_reference_name(const std::filesystem::path& folder,
                                          const std::string& name);

// `path` / ref.get_dirname() (with `append_deployment_dir`) / ref.get_filename(ext), the
// folders created; both names pass the untrusted-name check (ValueError "Unsafe file name").
std::filesystem::path product_file_path(const std::filesystem::path& path, const Reference& ref,
                                        bool append_deployment_dir, std::string_view ext = ".nc");

// `write` fills a temporary file beside `file`, which is then renamed over it; on failure the
// temporary file is removed and the error goes on (IoError when the rename fails).
void write_product_file(const std::filesystem::path& file,
                        const std::function<void(const std::filesystem::path&)>& write);

// The container's netCDF file, ref.get_filename() in its folder, filled by `write` through
// write_product_file; nothing written (empty path, debug "Nothing to write to netcdf.") when the
// container is `empty`.
std::filesystem::path place_netcdf(const std::filesystem::path& path, const Reference& ref,
                                   bool append_deployment_dir, bool empty,
                                   const std::function<void(const std::filesystem::path&)>& write);

} // namespace corvex
