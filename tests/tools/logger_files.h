#pragma once
// What the end-to-end tests of selkora-logger share: a configuration file of one instrument, and
// the log files the logger writes into its folder while it runs.
#include "../instruments/temp_dir.h"
#include "common/json.h"
#include "common/value.h"
#include "text_fields.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Writes `file` as a configuration whose only instrument is `entry`, under `uuid`.
inline void write_single_instrument_config(const std::filesystem::path& file,
                                           const std::string& uuid, const selkora::Map& entry) {
    std::ofstream(file) << selkora::write_json(
        selkora::Map{{"instruments", selkora::Map{{uuid, entry}}}});
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The files of `folder` with `extension`, in name order; none while the folder does not exist.
inline std::vector<std::filesystem::path> files_with(const std::filesystem::path& folder,
                                                     const std::string& extension) {
    std::vector<std::filesystem::path> found;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == extension)
                found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// The only file of `folder` with `extension`, or an empty path while there is none or several.
inline std::filesystem::path only_file(const std::filesystem::path& folder,
                                       const std::string& extension) {
    const auto files = files_with(folder, extension);
    return files.size() == 1 ? files[0] : std::filesystem::path();
}

// The whole lines written so far to the only file of `folder` with `extension` (a line the
// logger is still writing is left out); none until there is exactly one such file.
inline std::vector<std::string> log_lines(const std::filesystem::path& folder,
                                          const std::string& extension) {
    const std::filesystem::path file = only_file(folder, extension);
    if (file.empty())
        return {};
    std::string text = read_all(file);
    text.erase(text.find_last_of('\n') + 1);
    return lines_of(text);
}

// The records of a products or raw text log: its lines after the two heading lines.
inline std::vector<std::string> log_records(const std::filesystem::path& folder,
                                            const std::string& extension) {
    auto lines = log_lines(folder, extension);
    lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(2, lines.size()));
    return lines;
}
