#pragma once
// The items of the instrument's file tree: a generic tree item with a row of column texts, and
// the file item the Corvex driver fills from the console's listings and the explorer shows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace selkora {

// A size for people: "512 B", "1.5 KB", "1.0 MB" (powers of 1024).
std::string sizeof_fmt(double num, std::string_view suffix = "B");

class QGenericItem {
public:
    explicit QGenericItem(std::vector<std::string> data = {});
    virtual ~QGenericItem() = default;
    QGenericItem(const QGenericItem&) = delete;
    QGenericItem& operator=(const QGenericItem&) = delete;

    // The largest column count among this item and the children added to it.
    int column_count() const { return column_count_; }
    // The text of a column, empty past the item's own columns.
    virtual std::string data(int column) const;

    QGenericItem* parent() const { return parent_; }
    // The position at which the item was added to its parent.
    int row() const { return row_; }
    int child_count() const { return static_cast<int>(children_.size()); }
    QGenericItem* child(int row) const;
    QGenericItem& append_child(std::unique_ptr<QGenericItem> item);

protected:
    // Items whose columns are computed (files) declare how many they have.
    void set_own_column_count(int count);

    std::vector<std::unique_ptr<QGenericItem>> children_;

private:
    std::vector<std::string> data_;
    QGenericItem* parent_ = nullptr;
    int row_ = 0;
    int column_count_ = 0;
};

// One file or folder of the instrument.
class QFileItem : public QGenericItem {
public:
    static const std::vector<std::string> HEADERS;

    QFileItem(std::string name, bool is_dir, std::int64_t size = -1, std::string date = {});

    // A listing line "Dir|File<TAB>size<TAB>date<TAB>name" ("dir" in any case is a folder).
    // Throws ValueError "Invalid listing line: <line>" when a field is missing or the size is
    // not a whole number.
    static std::unique_ptr<QFileItem> from_line(std::string_view line);

    std::string data(int column) const override;

    // Appends the items whose names are not yet children and marks the folder listed. Throws
    // ValueError "Not a directory, unable to add files." on a file.
    void add_files(std::vector<std::unique_ptr<QFileItem>> items);

    // Names from the root to this item, the root's included.
    std::vector<std::string> path() const;
    std::vector<QFileItem*> files() const;
    std::vector<std::string> files_names() const;
    QFileItem* find_file(std::string_view name) const;
    // "<Folder name>" or "<File name>".
    std::string to_text() const;
    // A deep copy of this item and everything below it.
    std::unique_ptr<QFileItem> clone() const;

    std::string name;
    bool is_dir;
    std::int64_t size;
    std::string date;
    bool is_listed = false;
};

} // namespace selkora
