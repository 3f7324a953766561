#pragma once
// The creation and modification times of a file, as readers record them in their metadata.
#include <filesystem>

namespace selkora {

struct FileTimes {
    double created = 0; // seconds since 1970 UTC
    double modified = 0;
};

// Creation time where the file system keeps one, else the time of the last status change;
// zeros when the file cannot be examined.
FileTimes file_times(const std::filesystem::path& path);

} // namespace selkora
