#pragma once
// Downloads a batch of the instrument's files and folders, one command at a time, and shows
// one line per item: "Expanding folder ... Done", "Downloading ... 512/512 B", " Error".
#include "instruments/corvex/download_batch.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QDialogButtonBox;
class QPlainTextEdit;

namespace selkora {

class FileExplorerWidget;
class KeepAwake;

class DialogDownloadFiles : public QDialog {
    Q_OBJECT
public:
    DialogDownloadFiles(FileExplorerWidget& explorer, std::vector<RemoteFile> items);
    ~DialogDownloadFiles() override;

    int exec() override;
    bool finished() const { return batch_.finished(); }
    QPlainTextEdit* view() const { return view_; }
    QDialogButtonBox* button_box() const { return button_box_; }

public slots:
    void next(int status);
    void expand_folder();
    void show_progress(qint64 bytes);
    void command_status(const QString& command, bool ok);

private:
    void append(const std::string& text);
    void render();
    void close_batch();

    DownloadBatch batch_;
    QPlainTextEdit* view_;
    QDialogButtonBox* button_box_;
    QString text_;
    QString progress_;
    std::unique_ptr<KeepAwake> keep_awake_;
};

} // namespace selkora
