/*
 * Shows the setup dialogs' warning boxes. Both public functions pass a fixed title to one helper,
 * which builds a window-modal box with an OK button and blocks until the operator closes it.
 */
#include "app/setup/message_boxes.h"

#include "app/setup/dialog_instrument_setup.h"

#include <QMessageBox>

namespace selkora {
namespace {

void show_warning(QWidget* parent, const QString& title, const QString& text,
                  const QString& details) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::WindowModal);
    // The expandable details section is added only when there is detail text to show.
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

} // namespace

void notification(QWidget* parent, const QString& message, const QString& details) {
    show_warning(parent, QStringLiteral("Selkora: Setup Instrument Warning"), message, details);
}

void configuration_error(QWidget* parent, const QString& text) {
    show_warning(parent, QStringLiteral("Selkora: Configuration Error"), text, QString());
}

} // namespace selkora
