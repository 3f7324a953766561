/*
 * Builds the tree that the simulated Corvex lists and dumps, and looks entries up in it.
 * seeded_corvex_files makes a fixed tree whose two binary files are filled from the caller's
 * generator. corvex_files_from copies a real folder recursively through read_entry, reading every
 * file's bytes and its modification time. find_corvex_file resolves a path of names, compared
 * without regard to case, and can also report the path with the names as stored.
 */
#include "corvex_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <strings.h>

namespace selkora::sim {
namespace {

// Two backslash characters, not one.
constexpr std::string_view SEPARATOR = "\\\\";

std::string random_bytes(std::size_t size, std::mt19937_64& random) {
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string file_date(const std::filesystem::path& path) {
    // Formats the last write time in UTC, truncated to whole seconds.
    const auto written = std::filesystem::last_write_time(path);
    const auto system = std::chrono::time_point_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written));
    const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

CorvexFile read_entry(const std::filesystem::directory_entry& entry) {
    CorvexFile file;
    file.name = entry.path().filename().string();
    file.date = file_date(entry.path());
    file.is_dir = entry.is_directory();
    if (file.is_dir) {
        for (const auto& child : std::filesystem::directory_iterator(entry.path()))
            file.children.push_back(read_entry(child));
        // Children are sorted by byte-wise name, so listings come out in a stable order whatever
        // order the directory iterator gives.
        std::sort(file.children.begin(), file.children.end(),
                  [](const CorvexFile& a, const CorvexFile& b) { return a.name < b.name; });
    } else {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        // The whole file is copied into bytes; source and source_size stay empty, so size()
        // reports the byte count.
        bytes << in.rdbuf();
        file.bytes = bytes.str();
    }
    return file;
}

} // namespace

// The generator is drawn first for CONFIG.BCK and then for D0000100.BIN, so the same seed always
// gives the same contents. The dates are fixed.
CorvexFile seeded_corvex_files(std::mt19937_64& random) {
    CorvexFile root{"0:", true, {}, "2021-10-27 12:51:14", {}};
    root.children.push_back(
        {"CONFIG.BCK", false, random_bytes(512, random), "2021-10-27 12:51:14", {}});
    CorvexFile data{"DATA", true, {}, "2021-10-27 12:51:14", {}};
    data.children.push_back(
        {"LOG0010.TXT", false, "Corvex log 0010\r\nstart\r\nstop\r\n", "2021-10-27 13:02:40", {}});
    data.children.push_back(
        {"D0000100.BIN", false, random_bytes(1500, random), "2021-10-27 13:05:00", {}});
    root.children.push_back(std::move(data));
    root.children.push_back({"FREEFALL", true, {}, "2021-10-27 12:51:14", {}});
    return root;
}

CorvexFile corvex_files_from(const std::filesystem::path& folder) {
    if (!std::filesystem::is_directory(folder))
        throw std::invalid_argument("--files: not a folder: " + folder.string());
    CorvexFile root = read_entry(std::filesystem::directory_entry(folder));
    // The folder's real name is replaced by "0:", so every lookup starts from the same root name.
    root.name = "0:";
    return root;
}

const CorvexFile* find_corvex_file(const CorvexFile& root, std::string_view path,
                                   std::string* canonical) {
    std::vector<std::string_view> names;
    // Empty pieces are skipped, so extra or trailing separators do not change the result:
    // "0:\\\\DATA\\\\" resolves like "0:\\\\DATA".
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(SEPARATOR, start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + SEPARATOR.size();
    }
    // The first name must be exactly "0:", in either case, or the lookup fails.
    if (names.empty() || strncasecmp(names[0].data(), "0:", 2) != 0 || names[0].size() != 2)
        return nullptr;
    const CorvexFile* at = &root;
    std::string stored = root.name;
    for (std::size_t i = 1; i < names.size(); ++i) {
        // A child matches when its name has the same length and is equal ignoring case. Of two
        // names differing only in case, the first in sorted order wins.
        const auto it =
            std::find_if(at->children.begin(), at->children.end(), [&](const CorvexFile& child) {
                return child.name.size() == names[i].size() &&
                       strncasecmp(child.name.data(), names[i].data(), names[i].size()) == 0;
            });
        if (it == at->children.end())
            return nullptr;
        at = &*it;
        // The canonical path uses the stored spelling: "0:\\\\data\\\\log0010.txt" yields
        // "0:\\\\DATA\\\\LOG0010.TXT".
        stored += std::string(SEPARATOR) + at->name;
    }
    if (canonical)
        *canonical = stored;
    return at;
}

} // namespace selkora::sim
