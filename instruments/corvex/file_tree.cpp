/*
 * Holds the instrument's files as a tree whose nodes own their children through unique_ptr.
 * QGenericItem records each child's parent and row as it is appended, and widens its column count
 * to match its widest child. QFileItem computes its column texts from name, kind, size and date.
 * from_line builds one item from a tab-separated listing line, and add_files attaches a batch of
 * items under a folder. The navigation methods cast children back to QFileItem, so they expect
 * every node of a file tree to be a QFileItem.
 */
#include "instruments/corvex/file_tree.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <strings.h>

namespace selkora {

// Values under 1024 print only their integer part, so 512 gives "512 B". Larger values are divided
// by 1024 once per prefix until they fall under 1024, so 1536 gives "1.5 KB".
std::string sizeof_fmt(double num, std::string_view suffix) {
    char text[64];
    const std::string unit_suffix(suffix);
    if (std::fabs(num) < 1024.0) {
        std::snprintf(text, sizeof text, "%3d %s", static_cast<int>(num), unit_suffix.c_str());
        return text;
    }
    static constexpr std::array<const char*, 7> prefixes = {"K", "M", "G", "T", "P", "E", "Z"};
    for (const char* prefix : prefixes) {
        num /= 1024.0;
        if (std::fabs(num) < 1024.0) {
            std::snprintf(text, sizeof text, "%3.1f %s%s", num, prefix, unit_suffix.c_str());
            return text;
        }
    }
    // Reached only when the value is still 1024 or more after the Z step; one more division gives
    // the Y figure.
    std::snprintf(text, sizeof text, "%.1f Y%s", num / 1024.0, unit_suffix.c_str());
    return text;
}

QGenericItem::QGenericItem(std::vector<std::string> data)
    : data_(std::move(data)), column_count_(static_cast<int>(data_.size())) {}

std::string QGenericItem::data(int column) const {
    return column >= 0 && column < static_cast<int>(data_.size()) ? data_[column] : std::string();
}

QGenericItem* QGenericItem::child(int row) const {
    return row >= 0 && row < child_count() ? children_[row].get() : nullptr;
}

// The child's row is the child count before the push, so the first child gets row 0. The parent's
// column count rises to the child's if that is wider.
QGenericItem& QGenericItem::append_child(std::unique_ptr<QGenericItem> item) {
    item->parent_ = this;
    item->row_ = child_count();
    column_count_ = std::max(column_count_, item->column_count());
    children_.push_back(std::move(item));
    return *children_.back();
}

void QGenericItem::set_own_column_count(int count) {
    column_count_ = std::max(column_count_, count);
}

const std::vector<std::string> QFileItem::HEADERS = {"Name", "Size", "Kind", "Date Modified"};

QFileItem::QFileItem(std::string name_, bool is_dir_, std::int64_t size_, std::string date_)
    : name(std::move(name_)), is_dir(is_dir_), size(size_), date(std::move(date_)) {
    // File columns come from data() rather than stored strings, so the count is raised to the four
    // headers.
    set_own_column_count(static_cast<int>(HEADERS.size()));
}

// Exactly three tab-ended fields are cut off, and everything after the third tab, tabs included,
// is the name. For example, "Dir<TAB>0<TAB>x<TAB>logs" gives folder "logs" with size 0 and date
// "x".
std::unique_ptr<QFileItem> QFileItem::from_line(std::string_view line) {
    std::array<std::string_view, 3> fields;
    std::string_view rest = line;
    for (auto& field : fields) {
        const std::size_t tab = rest.find('\t');
        if (tab == std::string_view::npos)
            throw ValueError("Invalid listing line: " + std::string(line));
        field = rest.substr(0, tab);
        rest.remove_prefix(tab + 1);
    }
    const std::optional<std::int64_t> size = parse_int(fields[1]);
    if (!size)
        throw ValueError("Invalid listing line: " + std::string(line));
    const bool is_dir = fields[0].size() == 3 && strncasecmp(fields[0].data(), "dir", 3) == 0;
    return std::make_unique<QFileItem>(std::string(rest), is_dir, *size, std::string(fields[2]));
}

std::string QFileItem::data(int column) const {
    switch (column) {
    case 0:
        return name;
    case 1:
        if (is_dir)
            return "--";
        // A size of -1 means unknown and shows "NA"; a size of 2048 shows "2.0 KB".
        return size == -1 ? "NA" : sizeof_fmt(static_cast<double>(size));
    case 2:
        return is_dir ? "Folder" : "File";
    case 3:
        return date;
    default:
        return {};
    }
}

// Items whose name is already a child are dropped along with the vector. The folder is marked
// listed even when nothing was added.
void QFileItem::add_files(std::vector<std::unique_ptr<QFileItem>> items) {
    if (!is_dir)
        throw ValueError("Not a directory, unable to add files.");
    for (auto& item : items)
        if (!find_file(item->name))
            append_child(std::move(item));
    is_listed = true;
}

std::vector<std::string> QFileItem::path() const {
    std::vector<std::string> names;
    for (const QGenericItem* item = this; item; item = item->parent())
        names.push_back(static_cast<const QFileItem*>(item)->name);
    std::reverse(names.begin(), names.end());
    return names;
}

// The returned pointers do not own the items; appending children leaves them valid because each
// child lives in its own allocation.
std::vector<QFileItem*> QFileItem::files() const {
    std::vector<QFileItem*> items;
    items.reserve(children_.size());
    for (const auto& child : children_)
        items.push_back(static_cast<QFileItem*>(child.get()));
    return items;
}

std::vector<std::string> QFileItem::files_names() const {
    std::vector<std::string> names;
    for (const QFileItem* item : files())
        names.push_back(item->name);
    return names;
}

QFileItem* QFileItem::find_file(std::string_view wanted) const {
    for (QFileItem* item : files())
        if (item->name == wanted)
            return item;
    return nullptr;
}

std::string QFileItem::to_text() const {
    return std::string("<") + (is_dir ? "Folder " : "File ") + name + ">";
}

std::unique_ptr<QFileItem> QFileItem::clone() const {
    auto copy = std::make_unique<QFileItem>(name, is_dir, size, date);
    // Each child is cloned recursively and appended, so the copy's rows and parent links point
    // into the new tree.
    copy->is_listed = is_listed;
    for (const QFileItem* item : files())
        copy->append_child(item->clone());
    return copy;
}

} // namespace selkora
