/*
 * Reads a file's birth, modification and status-change times with one statx call and returns them
 * as fractional seconds.
 */
#include "common/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace selkora {
namespace {

double seconds_of(const struct statx_timestamp& t) {
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

} // namespace

FileTimes file_times(const std::filesystem::path& path) {
    struct statx info {};
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_CTIME, &info) != 0)
        return {};
    // stx_mask lists the fields the file system actually filled.
    return {(info.stx_mask & STATX_BTIME) ? seconds_of(info.stx_btime) : seconds_of(info.stx_ctime),
            seconds_of(info.stx_mtime)};
}

} // namespace selkora
