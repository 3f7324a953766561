/*
 * Keeps a lock-guarded map of the instrument's folders. Listing lines are parsed, lower-cased and
 * attached under the folder their path names, and missing folders are created on the way. explore
 * then points at the next folder still waiting for a listing. Paths are split on the two-backslash
 * separator and lower-cased, so lookups match the lower-cased names stored by add_files.
 */
#include "instruments/corvex/map_file_system.h"

#include "common/errors.h"

#include <algorithm>
#include <cctype>

namespace selkora {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Casting through unsigned char keeps tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::unique_ptr<QFileItem> make_root() {
    // A fresh root is an unlisted folder, so explore on a new map returns the root itself.
    return std::make_unique<QFileItem>(std::string(MapFileSystem::ROOT), true, -1);
}

// Checks the folder itself before its children. With level 1 from the root, the root is returned
// if it is unlisted; otherwise the first unlisted direct subfolder is returned, and that
// subfolder's own children are not visited.
std::optional<std::vector<std::string>> first_unlisted(const QFileItem& folder, int level,
                                                       std::vector<std::string>& path) {
    if (folder.is_dir && !folder.is_listed)
        return path;
    if (level <= 0)
        return std::nullopt;
    for (const QFileItem* child : folder.files()) {
        if (!child->is_dir)
            continue;
        path.push_back(child->name);
        if (auto found = first_unlisted(*child, level - 1, path))
            return found;
        path.pop_back();
    }
    return std::nullopt;
}

} // namespace

MapFileSystem::MapFileSystem() : root_(make_root()) {}

void MapFileSystem::reset() {
    std::lock_guard lock(mutex_);
    root_ = make_root();
}

std::vector<std::string> MapFileSystem::split(std::string_view path) {
    std::vector<std::string> names;
    const std::string text = lower(path);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(SEPARATOR, start);
        if (end == std::string::npos)
            end = text.size();
        // Empty names are skipped, so a leading, trailing or doubled separator adds nothing: "0:",
        // two backslashes, then "Data" gives "0:" and "data".
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + SEPARATOR.size();
    }
    return names;
}

std::string MapFileSystem::join(const std::vector<std::string>& parts) {
    std::string path;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += SEPARATOR;
        path += parts[i];
    }
    return path;
}

QFileItem& MapFileSystem::walk(QFileItem& root, std::string_view path, bool strict) {
    const std::vector<std::string> names = split(path);
    // The first name must be the root's, so a path not starting with "0:" fails even when strict
    // is false.
    if (names.empty() || names.front() != root.name)
        throw ValueError("No such file or directory: " + std::string(path));
    QFileItem* folder = &root;
    for (std::size_t i = 1; i < names.size(); ++i) {
        QFileItem* next = folder->find_file(names[i]);
        if (next && !next->is_dir)
            throw ValueError("Not a directory: " + std::string(path));
        if (!next) {
            if (strict)
                throw ValueError("No such file or directory: " + std::string(path));
            // A created folder is unlisted, so a later explore reports it.
            folder->append_child(std::make_unique<QFileItem>(names[i], true, 0));
            next = folder->find_file(names[i]);
        }
        folder = next;
    }
    return *folder;
}

void MapFileSystem::add_files(std::string_view path, const std::vector<std::string>& lines) {
    std::vector<std::unique_ptr<QFileItem>> items;
    items.reserve(lines.size());
    // Every line is parsed before the lock is taken, so a malformed line throws with the tree
    // unchanged.
    for (const std::string& line : lines) {
        auto item = QFileItem::from_line(line);
        item->name = lower(item->name);
        items.push_back(std::move(item));
    }
    std::lock_guard lock(mutex_);
    walk(*root_, path, false).add_files(std::move(items));
}

std::optional<std::string> MapFileSystem::explore(std::string_view folder, int level) const {
    std::lock_guard lock(mutex_);
    const QFileItem& start = walk(*root_, folder, true);
    std::vector<std::string> path = start.path();
    if (auto found = first_unlisted(start, level, path))
        return join(*found);
    return std::nullopt;
}

std::vector<RemoteFile> MapFileSystem::list(std::string_view folder) const {
    std::lock_guard lock(mutex_);
    std::vector<RemoteFile> items;
    for (const QFileItem* item : walk(*root_, folder, true).files())
        items.push_back({item->path(), item->is_dir, item->size});
    return items;
}

std::unique_ptr<QFileItem> MapFileSystem::snapshot() const {
    std::lock_guard lock(mutex_);
    return root_->clone();
}

} // namespace selkora
