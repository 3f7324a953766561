/*
 * Adapts a tree of QGenericItems to Qt's model interface. Each index carries its item's pointer,
 * so item(), parent() and data() read the tree directly, and the invalid index stands for the
 * hidden root. The file-system subclass adds column headers, makes nodes with children
 * unselectable and casts items back to QFileItem.
 */
#include "widgets/file_tree_model.h"

namespace selkora {

QItemModel::QItemModel(std::unique_ptr<QGenericItem> root, QObject* parent)
    : QAbstractItemModel(parent), root_(std::move(root)) {}

QGenericItem* QItemModel::item(const QModelIndex& index) const {
    // This is the pointer that createIndex stored in index().
    return index.isValid() ? static_cast<QGenericItem*>(index.internalPointer()) : root_.get();
}

QModelIndex QItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent))
        return {};
    QGenericItem* child = item(parent)->child(row);
    // A row that has no child yields the invalid index.
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex QItemModel::parent(const QModelIndex& index) const {
    if (!index.isValid())
        return {};
    QGenericItem* parent_item = item(index)->parent();
    // Children of the root are top-level rows, and their parent is the invalid index.
    if (!parent_item || parent_item == root_.get())
        return {};
    return createIndex(parent_item->row(), 0, parent_item);
}

int QItemModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children, as tree views expect.
    if (parent.column() > 0)
        return 0;
    return item(parent)->child_count();
}

int QItemModel::columnCount(const QModelIndex& parent) const {
    return item(parent)->column_count();
}

QVariant QItemModel::data(const QModelIndex& index, int role) const {
    // Only display text is given; other roles get an empty variant.
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return QString::fromStdString(item(index)->data(index.column()));
}

Qt::ItemFlags QItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QRemoteFileSystemModel::QRemoteFileSystemModel(std::unique_ptr<QFileItem> root, QObject* parent)
    : QItemModel(std::move(root), parent) {}

QVariant QRemoteFileSystemModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const {
    // Sections outside HEADERS get no header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(QFileItem::HEADERS.size()))
        return {};
    return QString::fromStdString(QFileItem::HEADERS[section]);
}

Qt::ItemFlags QRemoteFileSystemModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A node with children can be expanded but not selected; files and empty folders stay
    // selectable.
    if (item(index)->child_count() > 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QFileItem* QRemoteFileSystemModel::file_item(const QModelIndex& index) const {
    // The cast is unchecked, so every item in this model must be a QFileItem.
    return static_cast<QFileItem*>(item(index));
}

std::string QRemoteFileSystemModel::file_name(const QModelIndex& index) const {
    return file_item(index)->name;
}

std::vector<std::string> QRemoteFileSystemModel::file_path(const QModelIndex& index) const {
    return file_item(index)->path();
}

bool QRemoteFileSystemModel::is_dir(const QModelIndex& index) const {
    return file_item(index)->is_dir;
}

} // namespace selkora
