/*
 * Derives a recording's date-time text from its file name, splitting the stem at its last one or
 * two underscores. When the name carries no such text, it falls back to the file's status-change
 * time, read through stat and formatted in UTC.
 */
#include "calibrate/record_datetime.h"

#include "common/errors.h"
#include "common/utc_time.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace calibration {
namespace {

std::string status_change_time(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + path.string());
    // Only the whole seconds of st_ctim are used; the nanoseconds are dropped.
    return selkora::format_utc(static_cast<double>(status.st_ctim.tv_sec), "%Y%m%dT%H%M%SZ");
}

} // namespace

std::string get_record_datetime(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    const std::string extension = path.extension().string();
    // Position of the last '_' in the stem, used by both the .txt and the .raw branch.
    const std::size_t last = stem.rfind('_');
    if (extension == ".txt")
        return last == std::string::npos ? stem : stem.substr(last + 1);
    if (extension == ".raw" && last != std::string::npos) {
        // The stem up to its last '_'; its own last piece is the first date piece. For stem
        // "A_20210401_103917", last = 10, before = "A_20210401", previous = 1, first = "20210401",
        // second = "103917", giving "20210401T103917Z".
        const std::string_view before(stem.data(), last);
        const std::size_t previous = before.rfind('_');
        const std::string_view first =
            previous == std::string_view::npos ? before : before.substr(previous + 1);
        const std::string second = stem.substr(last + 1);
        if (!first.empty() && first.front() == 'R')
            return second;
        return std::string(first) + "T" + second + "Z";
    }
    // Reached for any other extension and for a .raw stem without '_'.
    return status_change_time(path);
}

} // namespace calibration
