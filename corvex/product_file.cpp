/*
 * Builds product file paths from a Reference and writes each file so it appears at its final name
 * only once complete. product_file_path chains product_folder, which creates the folder and
 * optionally adds the deployment subfolder, with the reference's file name. Every name taken from
 * the reference first goes through join_name. write_product_file lets a callback fill a temporary
 * sibling file and then renames it into place. place_netcdf combines the two and does nothing when
 * the container is empty.
 */
#include "corvex/product_file.h"

#include "common/diag_log.h"
#include "common/errors.h"
#include "common/safe_path.h"

#include <unistd.h>

namespace corvex {

namespace fs = std::filesystem;

namespace {

// A name made from a reference joins its folder as one file or folder, never as a path.
fs::path join_name(const fs::path& folder, const std::string& name) {
    // Either separator is refused, so a name such as "a/b" cannot reach a subfolder; only a
    // separator-free name is passed on to join_untrusted.
    if (name.find_first_of("/\\") != std::string::npos)
        throw selkora::ValueError("Unsafe file name: " + name);
    return selkora::join_untrusted(folder, name);
}

} // namespace

fs::path product_folder(const fs::path& path, const Reference& ref, bool append_deployment_dir) {
    fs::path folder = path;
    if (append_deployment_dir)
        folder = join_name(path, ref.get_dirname());
    // Existing folders are not an error; the folder is created whether or not the deployment
    // folder was added.
    fs::create_directories(folder);
    return folder;
}

fs::path join_reference_name(const fs::path& folder, const std::string& name) {
    return join_name(folder, name);
}

fs::path product_file_path(const fs::path& path, const Reference& ref, bool append_deployment_dir,
                           std::string_view ext) {
    return join_name(product_folder(path, ref, append_deployment_dir), ref.get_filename(ext));
}

void write_product_file(const fs::path& file, const std::function<void(const fs::path&)>& write) {
    fs::path temporary = file;
    // The process id keeps two processes writing the same file from sharing one temporary, e.g.
    // "out.nc" is written as "out.nc.tmp1234".
    temporary += ".tmp" + std::to_string(::getpid());
    try {
        write(temporary);
        std::error_code error;
        // The temporary sits in the same folder, so the rename replaces `file` in one step and
        // readers see either the old file or the complete new one.
        fs::rename(temporary, file, error);
        if (error)
            throw selkora::IoError("Unable to write " + file.string() + ": " + error.message());
    } catch (...) {
        // Removal errors are ignored so that the exception from write or rename is the one
        // rethrown.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

fs::path place_netcdf(const fs::path& path, const Reference& ref, bool append_deployment_dir,
                      bool empty, const std::function<void(const fs::path&)>& write) {
    if (empty) {
        selkora::diag::get("Corvex")->debug("Nothing to write to netcdf.");
        return {};
    }
    // Folders are created only when there is something to write.
    const fs::path file = product_file_path(path, ref, append_deployment_dir);
    write_product_file(file, write);
    return file;
}

} // namespace corvex
