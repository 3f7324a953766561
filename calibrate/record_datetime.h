#pragma once
// The date-time text of a recording, which names its calibration and registration files.
#include <filesystem>
#include <string>

namespace calibration {

// From the file name: ".txt" (bench recordings, CX_R0001_20210401.txt) gives the stem's last
// "_" piece (20210401); ".raw" gives, of the stem's last two pieces, the last one when the first
// starts with "R" (A_B_R12_345.raw: 345), else both joined by "T" and a final "Z"
// (A_20210401_103917.raw: 20210401T103917Z). Any other file, or a ".raw" stem without "_": the
// file's status-change time in UTC, "%Y%m%dT%H%M%SZ"; IoError when it cannot be examined.
std::string get_record_datetime(const std::filesystem::path& path);

} // namespace calibration
