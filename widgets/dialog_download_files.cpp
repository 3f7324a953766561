/*
 * Drives a DownloadBatch from the driver's signals and shows its log. exec() starts the batch and
 * opens the modal loop. After that, each cmd_list, cmd_dump, cmd_dump_progress and cmd_status
 * signal is passed on to the batch, which sends its next command through the driver and writes its
 * lines back through append(). Once the batch reports finished, Close is enabled and the
 * keep-awake hold is released.
 */
#include "widgets/dialog_download_files.h"

#include "widgets/file_explorer_widget.h"
#include "widgets/form_loader.h"
#include "widgets/keep_awake.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace selkora {

// batch_ is built before load_form runs, while view_ is still null, and render() dereferences
// view_, so the append callback must not fire until this constructor has finished. Commands go out
// through the driver reference captured here.
DialogDownloadFiles::DialogDownloadFiles(FileExplorerWidget& explorer,
                                         std::vector<RemoteFile> items)
    : QDialog(&explorer), batch_(
                              explorer.corvex().local_file_system(), std::move(items),
                              [&corvex = explorer.corvex()](const std::string& command) {
                                  return corvex.send_cmd(command, false);
                              },
                              [this](const std::string& text) { append(text); }),
      view_(nullptr), button_box_(nullptr) {
    load_form(this, "dialog_download_files.ui");
    view_ = form_control<QPlainTextEdit>(this, "view");
    button_box_ = form_control<QDialogButtonBox>(this, "button_box");
    setWindowTitle("Selkora: Download Files");
    connect(button_box_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(button_box_->button(QDialogButtonBox::Close), &QPushButton::clicked, this,
            &QDialog::accept);
    CorvexSignals& signal = explorer.corvex().corvex_signal();
    connect(&signal, &CorvexSignals::cmd_list, this, &DialogDownloadFiles::expand_folder);
    connect(&signal, &CorvexSignals::cmd_dump, this, &DialogDownloadFiles::next);
    connect(&signal, &CorvexSignals::cmd_dump_progress, this, &DialogDownloadFiles::show_progress);
    connect(&signal, &CorvexSignals::cmd_status, this, &DialogDownloadFiles::command_status);
}

DialogDownloadFiles::~DialogDownloadFiles() = default;

int DialogDownloadFiles::exec() {
    // Close stays disabled until the batch finishes, but Escape or closing the window can still
    // reject the dialog.
    button_box_->button(QDialogButtonBox::Close)->setEnabled(false);
    keep_awake_ = std::make_unique<KeepAwake>("Downloading files from the instrument");
    batch_.next();
    // A batch that is already done after its first step is closed before the modal loop starts.
    if (batch_.finished())
        close_batch();
    return QDialog::exec();
}

void DialogDownloadFiles::next(int status) {
    // A dump signal that arrives while the batch is waiting for something else is ignored.
    if (!batch_.waiting_for_dump())
        return;
    batch_.next(status);
    if (batch_.finished())
        close_batch();
}

void DialogDownloadFiles::expand_folder() {
    batch_.expand_folder();
    if (batch_.finished())
        close_batch();
}

void DialogDownloadFiles::command_status(const QString& command, bool ok) {
    batch_.command_status(command.toStdString(), ok);
    if (batch_.finished())
        close_batch();
}

void DialogDownloadFiles::show_progress(qint64 bytes) {
    if (!batch_.waiting_for_dump())
        return;
    progress_ = QString("%1 B").arg(bytes);
    render();
}

void DialogDownloadFiles::append(const std::string& text) {
    text_ += QString::fromStdString(text);
    // The byte count belongs only to the current dump, so any new text drops it.
    progress_.clear();
    render();
}

void DialogDownloadFiles::render() {
    view_->setPlainText(text_ + progress_);
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

void DialogDownloadFiles::close_batch() {
    button_box_->button(QDialogButtonBox::Close)->setEnabled(true);
    keep_awake_.reset();
}

} // namespace selkora
