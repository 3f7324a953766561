/*
 * Reads zip archives through libzip. Both public entry points open the archive read-only and check
 * every member name before anything is written, so one bad name refuses the whole archive.
 * `extract_archive` creates a directory for each entry ending in a separator and copies each file
 * member into a temporary file that is then renamed into place. The unique_ptr handles release the
 * archive and member on every exit path, thrown errors included.
 */
#include "codecs/meridane/sip_archive.h"

#include "codecs/meridane/errors.h"

#include "common/safe_path.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>

namespace meridane {
namespace {

// zip_discard closes without writing anything back, which suits an archive opened ZIP_RDONLY.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

ZipHandle open_archive(const std::filesystem::path& path) {
    int code = 0;
    // On failure `code` holds libzip's error number, which is turned into a readable reason for
    // the exception.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw CalibrationFileError("Cannot open archive " + path.string() + ": " + reason);
    }
    return ZipHandle(archive);
}

std::vector<std::string> member_names(zip_t* archive, const std::filesystem::path& path,
                                      const std::filesystem::path& folder) {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // A member without a name becomes an empty string, which still passes through the name
        // check.
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const std::string text = name ? name : "";
        if (!selkora::is_safe_relative_name(text))
            throw CalibrationFileError("Archive member would be written outside " +
                                       folder.string() + ": " + text + " (nothing extracted from " +
                                       path.string() + ")");
        names.push_back(text);
    }
    return names;
}

// Writes the member next to its destination and renames it over the destination, so a reader
// never sees half a file and an interrupted extraction leaves the old file intact.
void extract_member(zip_t* archive, zip_uint64_t index, const std::filesystem::path& target) {
    ZipFileHandle member(zip_fopen_index(archive, index, 0));
    if (!member)
        throw CalibrationFileError("Cannot read archive member " + target.filename().string() +
                                   ": " + zip_strerror(archive));
    std::filesystem::create_directories(target.parent_path());
    // The temporary file sits beside the target with a leading dot, e.g. "a.cal" is written as
    // ".a.cal.extracting".
    const std::filesystem::path partial =
        target.parent_path() / ("." + target.filename().string() + ".extracting");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        char block[65536];
        zip_int64_t n = 0;
        // zip_fread returns the byte count, 0 at the end of the member and a negative value on
        // error.
        while ((n = zip_fread(member.get(), block, sizeof block)) > 0)
            out.write(block, n);
        // On a read or write failure the partial file is removed, and the target keeps its old
        // content.
        if (n < 0 || !out) {
            out.close();
            std::filesystem::remove(partial);
            throw CalibrationFileError("Cannot extract archive member " +
                                       target.filename().string());
        }
    }
    std::filesystem::rename(partial, target);
}

} // namespace

std::vector<std::filesystem::path> extract_archive(const std::filesystem::path& archive) {
    // By default members land in the folder that holds the archive.
    return extract_archive(archive, archive.parent_path());
}

std::vector<std::string> archive_member_names(const std::filesystem::path& archive) {
    const ZipHandle handle = open_archive(archive);
    return member_names(handle.get(), archive, archive.parent_path());
}

// Only the extension is lowercased before comparing. Example: "X.CAL" gives true, while ".x.tdf"
// and "dir/._x.cal" give false because their base names start with a dot.
bool is_definition_member(std::string_view name) {
    const std::filesystem::path path{std::string(name)};
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string base = path.filename().string();
    return (extension == ".cal" || extension == ".tdf") && !base.empty() && base.front() != '.';
}

std::vector<std::filesystem::path> extract_archive(const std::filesystem::path& archive,
                                                   const std::filesystem::path& folder) {
    const ZipHandle handle = open_archive(archive);
    const std::vector<std::string> names = member_names(handle.get(), archive, folder);
    std::vector<std::filesystem::path> extracted;
    // `i` is both the position in `names` and the archive index, since `names` was built in
    // archive order.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::filesystem::path target = selkora::join_untrusted(folder, names[i]);
        if (names[i].back() == '/' || names[i].back() == '\\') {
            std::filesystem::create_directories(target);
            continue;
        }
        extract_member(handle.get(), i, target);
        extracted.push_back(target);
    }
    return extracted;
}

} // namespace meridane
