/*
 * Wires a dialog's browse buttons to file or directory choosers that fill their paired line edits.
 * A fixed table pairs each button's object name with a caption, a filter and the name of its
 * target field. connect_browse_buttons looks both widgets up by name and connects only rows where
 * both exist, so one table serves dialogs that show any subset of these fields. A row with a
 * filter opens a file chooser, one without opens a directory chooser.
 */
#include "app/setup/browse_buttons.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

namespace selkora {
namespace {

struct BrowseButton {
    const char* button;
    const char* caption;
    const char* filter; // nullptr: the chooser picks a directory
    const char* target;
};

// Shared by the port and starboard pixel registration rows, and it lists the upper-case extensions
// alongside the lower-case ones.
constexpr const char* REGISTRATION_FILTER =
    "Registration File (*.cgs *.cal *.tdf *.CGS *.CAL *.TDF)";

constexpr BrowseButton BROWSE_BUTTONS[] = {
    {"button_browse_log_directory", "Choose logging directory", nullptr, "le_log_path"},
    {"button_browse_device_file", "Choose device file", "Device File (*.dev *.txt)",
     "le_device_file"},
    {"button_browse_calibration_file", "Choose calibration file", "Calibration File (*.cal *.CAL)",
     "le_calibration_file"},
    {"button_browse_ini_file", "Choose initialization file", "Ini File (*.ini)", "le_ini_file"},
    {"button_browse_dcal_file", "Choose DCAL file", "DCAL File (*.asc)", "le_dcal_file"},
    {"button_browse_zsc_file", "Choose ZSC file", "ZSC File (*.asc)", "le_zsc_file"},
    {"button_browse_plaque_file", "Choose plaque calibration file", "Plaque File (*.mat)",
     "le_plaque_file"},
    {"button_browse_temperature_file", "Choose temperature calibration file",
     "Temperature File (*.mat)", "le_temperature_file"},
    {"button_browse_px_reg_prt", "Choose port side pixel registration file", REGISTRATION_FILTER,
     "le_optional_px_reg_path_prt"},
    {"button_browse_px_reg_sbd", "Choose starboard pixel registration file", REGISTRATION_FILTER,
     "le_optional_px_reg_path_sbd"},
};

// The chooser starts where the field points, and a cancelled one leaves the field as it was:
// the operator's text is not lost by looking around.
void browse(QWidget& dialog, const BrowseButton& row, QLineEdit& target) {
    // Surrounding spaces are dropped so they do not spoil the chooser's starting location.
    const QString start = target.text().trimmed();
    const QString caption = QString::fromLatin1(row.caption);
    const QString chosen =
        row.filter
            ? QFileDialog::getOpenFileName(&dialog, caption, start, QString::fromLatin1(row.filter))
            : QFileDialog::getExistingDirectory(&dialog, caption, start);
    if (!chosen.isEmpty())
        target.setText(chosen);
}

} // namespace

void connect_browse_buttons(QWidget& dialog) {
    for (const auto& row : BROWSE_BUTTONS) {
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(row.button));
        auto* target = dialog.findChild<QLineEdit*>(QString::fromLatin1(row.target));
        // The lambda holds the row by reference, which stays valid because BROWSE_BUTTONS is a
        // static array. Passing the dialog as context ends the connection with the dialog.
        if (button && target)
            QObject::connect(button, &QPushButton::clicked, &dialog,
                             [&dialog, &row, target] { browse(dialog, row, *target); });
    }
}

} // namespace selkora
