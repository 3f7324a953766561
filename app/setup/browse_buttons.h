#pragma once
// The setup forms' browse buttons: each opens a chooser and puts the chosen path into its line
// edit.
class QWidget;

namespace selkora {

// Connects every browse button that the form held by `dialog` has to its chooser.
void connect_browse_buttons(QWidget& dialog);

} // namespace selkora
