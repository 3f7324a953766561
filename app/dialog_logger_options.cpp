/*
 * Edits where the instrument logs and under which file-name prefix, plus the reconnection and
 * forwarding settings. The constructor loads the form and wires every prefix box and the custom
 * text to update_template, so the shown file-name template follows each change. It also fills the
 * folder from the instrument. start_from restores the stored choices from an entry, and choices()
 * returns them under the same keys. accept validates the prefix, the folder and the forwarding
 * address, and keeps the dialog open on the first failure.
 */
#include "app/dialog_logger_options.h"

#include "common/diag_log.h"
#include "common/errors.h"
#include "instruments/connection_supervisor.h"
#include "instruments/log_destination.h"
#include "instruments/products_forwarder.h"
#include "widgets/form_loader.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace selkora {

DialogLoggerOptions::DialogLoggerOptions(const Instrument& instrument, QWidget* parent)
    : QDialog(parent), instrument_(instrument) {
    load_form(this, "logger_options.ui");
    setWindowTitle("Selkora: Logger Options");
    log_path_ = form_control<QLineEdit>(this, "le_log_path");
    template_ = form_control<QLineEdit>(this, "le_filename_template");
    diw_ = form_control<QCheckBox>(this, "cb_prefix_diw");
    fsw_ = form_control<QCheckBox>(this, "cb_prefix_fsw");
    dark_ = form_control<QCheckBox>(this, "cb_prefix_dark");
    custom_ = form_control<QCheckBox>(this, "cb_prefix_custom");
    custom_text_ = form_control<QLineEdit>(this, "le_prefix_custom");
    auto_reconnect_ = form_control<QCheckBox>(this, "cb_auto_reconnect");
    udp_forward_ = form_control<QLineEdit>(this, "le_udp_forward");
    auto* buttons = form_control<QDialogButtonBox>(this, "button_box");
    buttons->button(QDialogButtonBox::Save)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &DialogLoggerOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(form_control<QPushButton>(this, "button_browse_log_directory"), &QPushButton::clicked,
            this, &DialogLoggerOptions::browse);
    for (QCheckBox* box : {diw_, fsw_, dark_, custom_})
        connect(box, &QCheckBox::stateChanged, this, &DialogLoggerOptions::update_template);
    // Typing custom text changes the template only while its box is ticked; otherwise the text is
    // not part of the prefix.
    connect(custom_text_, &QLineEdit::textChanged, this, [this] {
        if (custom_->isChecked())
            update_template();
    });

    log_path_->setText(QString::fromStdString(instrument.log_path()));
    // Fills the template once, since no box has changed yet.
    update_template();
}

namespace {

// The boxes of `log_prefix_choice`, under the keys the entry keeps them.
constexpr const char* DIW = "diw";
constexpr const char* FSW = "fsw";
constexpr const char* DARK = "dark";
constexpr const char* CUSTOM = "custom";
constexpr const char* CUSTOM_TEXT = "custom_text";

// True only for a key holding the boolean true; an absent or non-boolean value reads as unticked.
bool flag(const Map& map, const char* key) {
    const Value* value = map.find(key);
    return value && value->is_bool() && value->as_bool();
}

} // namespace

void DialogLoggerOptions::start_from(const Map& entry) {
    auto_reconnect_->setChecked(auto_reconnect_enabled(entry));
    if (const Value* address = entry.find("udp_forward"); address && address->is_text())
        udp_forward_->setText(QString::fromStdString(address->as_text()));
    const Value* choice = entry.find("log_prefix_choice");
    // Without a stored choice the boxes keep the state the form gave them.
    if (!choice || !choice->is_map())
        return;
    const Map& boxes = choice->as_map();
    diw_->setChecked(flag(boxes, DIW));
    fsw_->setChecked(flag(boxes, FSW));
    dark_->setChecked(flag(boxes, DARK));
    // The custom text is set before its box is ticked, so the template update that the ticking
    // triggers already includes the text.
    if (const Value* text = boxes.find(CUSTOM_TEXT); text && text->is_text())
        custom_text_->setText(QString::fromStdString(text->as_text()));
    custom_->setChecked(flag(boxes, CUSTOM));
}

Map DialogLoggerOptions::choices() const {
    // Every box is stored even when unticked, and the custom text is kept even when its box is not
    // ticked.
    return {{"log_prefix_choice", Map{{DIW, diw_->isChecked()},
                                      {FSW, fsw_->isChecked()},
                                      {DARK, dark_->isChecked()},
                                      {CUSTOM, custom_->isChecked()},
                                      {CUSTOM_TEXT, custom_text_->text().toStdString()}}},
            {"auto_reconnect", auto_reconnect()},
            {"udp_forward", udp_forward().toStdString()}};
}

QString DialogLoggerOptions::udp_forward() const {
    return udp_forward_->text().trimmed();
}

bool DialogLoggerOptions::auto_reconnect() const {
    return auto_reconnect_->isChecked();
}

QString DialogLoggerOptions::cover_text() const {
    QString text;
    if (diw_->isChecked())
        text += "DIW";
    if (fsw_->isChecked())
        text += "FSW";
    if (dark_->isChecked())
        text += "DARK";
    if (custom_->isChecked())
        text += custom_text_->text();
    return text;
}

QString DialogLoggerOptions::cover_log_prefix() const {
    const QString text = cover_text();
    // For example, DIW and DARK ticked give "DIWDARK_"; with nothing ticked the prefix is empty,
    // with no underscore.
    return text.isEmpty() ? text : text + "_";
}

QString DialogLoggerOptions::log_path() const {
    return log_path_->text();
}

QString DialogLoggerOptions::filename_template() const {
    return template_->text();
}

void DialogLoggerOptions::update_template() {
    // Example: with FSW ticked, a bare prefix P and extension ext give
    // "FSW_P_YYYYMMDD_hhmmss.ext". The date part stays a placeholder.
    template_->setText(cover_log_prefix() + QString::fromStdString(instrument_.bare_log_prefix()) +
                       "_YYYYMMDD_hhmmss." +
                       QString::fromStdString(instrument_.log_get_file_ext()));
}

void DialogLoggerOptions::browse() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, "Choose logging directory", log_path_->text());
    log_path_->setText(folder);
    // Brings the dialog back to the front after the folder chooser closes.
    raise();
    activateWindow();
}

void DialogLoggerOptions::accept() {
    try {
        // The checks run in this order, and the first that throws decides the message shown.
        validate_log_prefix(cover_text().toStdString());
        prepare_log_folder(log_path().toStdString());
        if (!udp_forward().isEmpty())
            ProductsForwarder::parse_address(udp_forward().toStdString());
    } catch (const std::exception& error) {
        diag::get("GUI")->warn("Logger options refused: {}", error.what());
        QMessageBox box(QMessageBox::Warning, "Selkora: Logger Options", error.what(),
                        QMessageBox::Ok, this);
        // Window-modal, so the box blocks only this dialog.
        box.setWindowModality(Qt::WindowModal);
        box.exec();
        return;
    }
    QDialog::accept();
}

} // namespace selkora
