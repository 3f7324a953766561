#pragma once
// The driver's map of the instrument's file system, filled from the console's listings on the
// reader thread and read by the explorer and the download batch on the GUI thread: every access
// goes through the map's lock, and readers get copies.
#include "instruments/corvex/file_tree.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora {

// A file or folder of the map, by value.
struct RemoteFile {
    std::vector<std::string> path; // names from the root, the root's included
    bool is_dir = false;
    std::int64_t size = -1;
};

class MapFileSystem {
public:
    static constexpr std::string_view ROOT = "0:";
    // Two backslash characters, as the instrument writes them.
    static constexpr std::string_view SEPARATOR = "\\\\";

    MapFileSystem();

    // A fresh root, nothing listed.
    void reset();
    // Adds one item per listing line under `path` (names in lower case, folders created on the
    // way, names already present skipped) and marks the folder listed. Throws ValueError on a
    // malformed line (nothing is added) or a path through a file.
    void add_files(std::string_view path, const std::vector<std::string>& lines);
    // The path of the first folder, depth first in child order and at most `level` levels
    // below `folder`, that is not yet listed; nullopt when all are. Throws as walk.
    std::optional<std::string> explore(std::string_view folder = ROOT, int level = 1) const;
    // The items directly inside `folder`, in listing order. Throws as walk (strict).
    std::vector<RemoteFile> list(std::string_view folder) const;
    // A copy of the whole tree.
    std::unique_ptr<QFileItem> snapshot() const;

    static std::string join(const std::vector<std::string>& parts);
    // The names of a path, lower-cased, empty names dropped.
    static std::vector<std::string> split(std::string_view path);

    // The folder `path` leads to, from the root. A name that is a file throws ValueError
    // "Not a directory: <path>"; a missing one throws "No such file or directory: <path>" when
    // strict, else becomes a new folder. Callers hold the lock.
    static QFileItem& walk(QFileItem& root, std::string_view path, bool strict = true);

private:
    mutable std::mutex mutex_;
    std::unique_ptr<QFileItem> root_;
};

} // namespace selkora
