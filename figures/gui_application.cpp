/*
 * Makes sure a QApplication exists before anything is drawn: one already running is kept, a plain
 * QCoreApplication is refused, and otherwise one is created that lives until the program exits.
 */
#include "figures/gui_application.h"

#include "common/errors.h"

#include <QApplication>

#include <clocale>
#include <memory>

namespace corvex::figure {

void ensure_gui_application() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QCoreApplication::instance())
        throw selkora::ValueError("Figures need a QApplication, and this program runs a "
                                  "QCoreApplication.");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "selkora-figures";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(argc, argv);
    // Reset to "C" after the QApplication is built, so numbers keep "." as their decimal point.
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace corvex::figure
