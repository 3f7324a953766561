#pragma once
namespace corvex::figure {

// Drawing needs a QApplication. A headless program that has none gets one here, on the
// offscreen platform unless QT_QPA_PLATFORM names another; a program with its own keeps it.
// Call from the main thread.
void ensure_gui_application();

} // namespace corvex::figure
