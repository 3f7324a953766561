#pragma once
// Read-only Qt tree models over the instrument's file tree items.
#include "instruments/corvex/file_tree.h"

#include <QAbstractItemModel>

#include <memory>
#include <string>
#include <vector>

namespace selkora {

// A tree model whose rows are the children of QGenericItems and whose cells are their column
// texts. The model owns its root; the root itself is not shown.
class QItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit QItemModel(std::unique_ptr<QGenericItem> root, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QGenericItem* item(const QModelIndex& index) const;
    QGenericItem* root() const { return root_.get(); }

private:
    std::unique_ptr<QGenericItem> root_;
};

// The instrument's files: headers "Name", "Size", "Kind", "Date Modified"; a folder with
// children expands but cannot be selected.
class QRemoteFileSystemModel : public QItemModel {
    Q_OBJECT
public:
    explicit QRemoteFileSystemModel(std::unique_ptr<QFileItem> root, QObject* parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QFileItem* file_item(const QModelIndex& index) const;
    std::string file_name(const QModelIndex& index) const;
    std::vector<std::string> file_path(const QModelIndex& index) const;
    bool is_dir(const QModelIndex& index) const;
};

} // namespace selkora
