/*
 * Shows the instrument's file tree and starts downloads. Refresh clears the driver's local file
 * map and lists the root. Every cmd_list reply then asks for the next folder that is still
 * unlisted, and when none is left the view gets a fresh model built from a snapshot of the map.
 * Download collects the selected rows and runs a DialogDownloadFiles over them. Both buttons
 * follow the driver's command mode.
 */
#include "widgets/file_explorer_widget.h"

#include "widgets/corvex_cal_widget.h"
#include "widgets/dialog_download_files.h"
#include "widgets/file_tree_model.h"
#include "widgets/form_loader.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>

namespace selkora {

FileExplorerWidget::FileExplorerWidget(Instrument& instrument, QWidget* parent)
    : GenericWidget(instrument, "file_explorer_widget", parent),
      corvex_(corvex_control(instrument)), tree_view_(form_control<QTreeView>(this, "tree_view")),
      btn_refresh_(form_control<QPushButton>(this, "btn_refresh")),
      btn_download_(form_control<QPushButton>(this, "btn_download")) {
    // Lets Shift and Ctrl pick several rows at once.
    tree_view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    set_model();
    CorvexSignals& signal = corvex_.corvex_signal();
    connect(&signal, &CorvexSignals::toggle_command_mode, this,
            &FileExplorerWidget::toggle_buttons);
    connect(&signal, &CorvexSignals::cmd_list, this, &FileExplorerWidget::update_file_explorer);
    connect(btn_refresh_, &QPushButton::clicked, this, &FileExplorerWidget::refresh);
    connect(btn_download_, &QPushButton::clicked, this, &FileExplorerWidget::download);
}

void FileExplorerWidget::setup() {
    toggle_buttons(corvex_.command_mode());
}

void FileExplorerWidget::set_model() {
    // The new model is set on the view before the old one is deleted, so the view never points at
    // a freed model. setModel gives the view a new selection model, so the selectionChanged
    // connection has to be made again on every rebuild.
    auto* model = new QRemoteFileSystemModel(corvex_.local_file_system().snapshot(), this);
    tree_view_->setModel(model);
    delete model_;
    model_ = model;
    connect(tree_view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileExplorerWidget::handle_selection);
}

void FileExplorerWidget::toggle_buttons(bool enable) {
    btn_refresh_->setEnabled(enable);
    btn_download_->setEnabled(enable);
}

void FileExplorerWidget::refresh() {
    corvex_.local_file_system().reset();
    corvex_.send_cmd("list", true);
}

void FileExplorerWidget::update_file_explorer() {
    std::optional<std::string> unlisted;
    try {
        // Each reply triggers one more "list <folder>" until explore() yields nothing, and only
        // then is the tree rebuilt.
        unlisted = corvex_.local_file_system().explore();
    } catch (const std::exception&) {
        // A map without a root listing yet: nothing to explore.
    }
    if (unlisted) {
        corvex_.send_cmd("list " + *unlisted, false);
        return;
    }
    {
        // Blocks the current selection model so that replacing the model fires no
        // selectionChanged; the Download label is updated once below instead.
        const QSignalBlocker blocker(tree_view_->selectionModel());
        set_model();
        tree_view_->expandAll();
        tree_view_->resizeColumnToContents(0);
    }
    handle_selection();
}

std::vector<RemoteFile> FileExplorerWidget::selected_items() const {
    std::vector<RemoteFile> items;
    // Only column 0 is read, so a selected row counts once however many columns it spans.
    for (const QModelIndex& index : tree_view_->selectionModel()->selectedRows(0)) {
        const QFileItem* item = model_->file_item(index);
        items.push_back({item->path(), item->is_dir, item->size});
    }
    return items;
}

void FileExplorerWidget::handle_selection() {
    const auto count = tree_view_->selectionModel()->selectedRows(0).size();
    // Three selected rows read "Download [3]".
    btn_download_->setText(count > 0 ? QString("Download [%1]").arg(count) : "Download ");
}

void FileExplorerWidget::download() {
    const std::vector<RemoteFile> items = selected_items();
    if (items.empty()) {
        QMessageBox box(QMessageBox::Warning, "Download File(s)",
                        "Nothing to download, please select files to download first.",
                        QMessageBox::Close, this);
        box.setWindowModality(Qt::WindowModal);
        box.exec();
        return;
    }
    const auto answer = QMessageBox::question(
        this, "Download File(s)",
        QString("Are you sure you want to download the %1 file(s) selected?").arg(items.size()),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    DialogDownloadFiles dialog(*this, items);
    // Escape rejects the dialog while the instrument may still be sending, so the user is told to
    // wait for the prompt or to power cycle it.
    if (dialog.exec() == QDialog::Rejected && !dialog.finished())
        emit corvex_.corvex_signal().warning(
            "Data download cancelled. Corvex is still transmitting data, wait for prompt to "
            "appear in \"Serial Monitor\" or power cycle Corvex before sending new commands\n");
}

} // namespace selkora
