/*
 * Base for form dialogs. It loads the dialog's form and adds a Run button wired to the subclass's
 * start(). Subclasses can switch that button off while they work, and the base checks that the
 * required line edits are filled.
 */
#include "widgets/generic_dialog.h"

#include "common/diag_log.h"
#include "widgets/form_loader.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

namespace selkora {

GenericDialog::GenericDialog(const std::string& short_name, QWidget* parent) : QDialog(parent) {
    if (parent && parent == QApplication::activeWindow())
        setWindowModality(Qt::WindowModal);
    // The last seven characters are cut off, so "export_dialog" loads "dialog_export.ui".
    const std::string stem =
        short_name.substr(0, short_name.size() - std::string("_dialog").size());
    load_form(this, QString::fromStdString("dialog_" + stem + ".ui"));
    auto* buttons = form_control<QDialogButtonBox>(this, "button_box");
    run_button_ = buttons->addButton("Run", QDialogButtonBox::ActionRole);
    connect(run_button_, &QPushButton::clicked, this, &GenericDialog::start);
    // The form may lack a Close button; in that case only closing the window ends the dialog.
    if (QPushButton* close = buttons->button(QDialogButtonBox::Close))
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void GenericDialog::disable_run_button(const QString& text) {
    run_button_->setText(text);
    run_button_->setEnabled(false);
}

void GenericDialog::enable_run_button() {
    run_button_->setText("Run");
    run_button_->setEnabled(true);
}

bool GenericDialog::check_fields_passed(const QStringList& ignore) {
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        // Only edits whose names start with "le_" are checked, and those named in ignore are
        // skipped.
        if (!field->objectName().startsWith("le_") || ignore.contains(field->objectName()))
            continue;
        if (!field->text().isEmpty())
            continue;
        const QString message = "All fields must be field.";
        // The warning goes through the driver's signal when the instrument's signal object is a
        // CorvexSignals. Otherwise it goes to the "GUI" log, which also covers the case where
        // instrument_ is still null.
        auto* corvex = instrument_ ? qobject_cast<CorvexSignals*>(&instrument_->signal()) : nullptr;
        if (corvex)
            emit corvex->warning(message);
        else
            diag::get("GUI")->warn(message.toStdString());
        return false;
    }
    return true;
}

} // namespace selkora
