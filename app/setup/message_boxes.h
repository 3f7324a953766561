#pragma once
// The warning boxes of the setup dialogs (notification() itself is declared with the dialogs).
#include <QString>

class QWidget;

namespace selkora {

// A window-modal warning box titled "Selkora: Configuration Error" with `text` and OK: the
// configuration file no longer holds what the operator acted on, or cannot be changed.
void configuration_error(QWidget* parent, const QString& text);

} // namespace selkora
