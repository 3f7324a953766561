#pragma once
// The "File Explorer" tab: the instrument's file system as a tree (Refresh lists it folder by
// folder), and the download of the selected files and folders.
#include "instruments/corvex/corvex_control.h"
#include "widgets/generic_widget.h"

#include <vector>

class QPushButton;
class QTreeView;

namespace selkora {

class QRemoteFileSystemModel;

class FileExplorerWidget : public GenericWidget {
    Q_OBJECT
public:
    explicit FileExplorerWidget(Instrument& instrument, QWidget* parent = nullptr);

    void setup() override;

    QTreeView* tree_view() const { return tree_view_; }
    QPushButton* refresh_button() const { return btn_refresh_; }
    QPushButton* download_button() const { return btn_download_; }
    QRemoteFileSystemModel* model() const { return model_; }
    CorvexControl& corvex() const { return corvex_; }
    // The selected items (first column) in selection order.
    std::vector<RemoteFile> selected_items() const;

public slots:
    void toggle_buttons(bool enable);
    void refresh();
    void update_file_explorer();
    void handle_selection();
    void download();

private:
    void set_model();

    CorvexControl& corvex_;
    QTreeView* tree_view_;
    QPushButton* btn_refresh_;
    QPushButton* btn_download_;
    QRemoteFileSystemModel* model_ = nullptr;
};

} // namespace selkora
