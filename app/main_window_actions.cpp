// The main window's buttons: set up, connect or disconnect, start or stop logging, clear.
#include "app/dialog_logger_options.h"
#include "app/dialog_serial_connection.h"
#include "app/dialog_socket_connection.h"
#include "app/main_window.h"
#include "app/setup/dialog_instrument_setup.h"
#include "common/diag_log.h"
#include "instruments/connection_supervisor.h"
#include "instruments/interfaces/interface_kinds.h"
#include "instruments/log_destination.h"
#include "widgets/generic_widget.h"
#include "widgets/spectrum_plot.h"
#include "widgets/time_series_plot.h"

#include <QLabel>
#include <QMessageBox>

namespace selkora {
namespace {

// Converts the instrument's std::string fields (uuid, name) into the QString that the dialogs and
// message boxes take.
QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The box blocks only this window, offers only Ok, and exec returns once the operator dismisses
// it.
void show_warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

} // namespace

// The instrument update dialog is opened on this instrument's uuid. Only an accepted dialog stops
// the supervisor and hands the new entry to the instrument, and the window is refreshed only when
// the instrument takes it.
void MainWindow::act_instrument_setup() {
    diag::get("GUI")->debug("Setup instrument");
    DialogInstrumentUpdate dialog(cfg_, qtext(instrument_->uuid()), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new setup closes the connection; the operator opens it again with the new settings.
    supervisor_->stop();
    try {
        instrument_->setup(dialog.cfg());
    } catch (const std::exception& error) {
        // The entry is saved; the operator must see why the instrument did not take it.
        diag::get("GUI")->error("Setup failed: {}", error.what());
        notification(this, "The instrument could not be set up with this configuration.",
                     error.what());
        return;
    }
    // entry_ is replaced only after setup succeeded, so a refused configuration leaves the
    // previous legend names and units in place.
    entry_ = dialog.cfg();
    show_instrument_name();
    update_port_label();
    // This only marks the time-series buffers for rebuilding, because rebuild_time_series needs a
    // value count that this method does not have.
    rebuild_time_series_ = true;
    if (spectrum_plot_)
        prepare_spectrum_traces();
    for (GenericWidget* panel : panels_)
        panel->reset();
    toggle_secondary_dock();
}

// The label is chosen by the interface name's prefix: "com:/dev/ttyUSB0" gives "Serial Port". Any
// other prefix leaves the label as it was.
void MainWindow::update_port_label() {
    const std::string port = instrument_->interface_name();
    if (port.starts_with("com"))
        open_port_->setText("Serial Port");
    else if (port.starts_with("socket"))
        open_port_->setText("Socket");
    else if (port.starts_with("usb"))
        open_port_->setText("USB Port");
}

// One button toggles the connection. While the instrument is alive or reconnecting it closes it;
// otherwise it picks a connect path by interface kind. USB kinds open with no parameters and a
// non-map Value, so nothing is stored.
void MainWindow::act_instrument_interface() {
    if (instrument_->alive() || supervisor_->reconnecting()) {
        diag::get("GUI")->debug("Disconnect instrument");
        // This is read before close, because close is what changes alive().
        const bool was_alive = instrument_->alive();
        supervisor_->close();
        // Closing an instrument that is not connected signals nothing: the window shows it.
        if (!was_alive)
            on_status_update();
        return;
    }
    const Interface& interface = instrument_->interface();
    if (is_of_kind(interface, "serial"))
        connect_serial();
    else if (is_of_kind(interface, "socket"))
        connect_socket();
    else if (is_of_kind(interface, "usb") || is_of_kind(interface, "usb-hid") ||
             is_of_kind(interface, "usb-aduhid"))
        open_instrument({}, Value());
    else
        diag::get("GUI")->error("Interface not supported by GUI.");
}

void MainWindow::connect_serial() {
    DialogSerialConnection dialog(*instrument_, cfg_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The serial dialog's settings serve both as the open parameters and as what is kept for the
    // next run.
    const Map settings = dialog.settings();
    open_instrument(settings, settings);
}

void MainWindow::connect_socket() {
    DialogSocketConnection dialog(*instrument_, cfg_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The open call takes "ip" and "port", while the stored copy uses "socket_ip" and
    // "socket_port" under the same interface entry.
    open_instrument({{"ip", dialog.ip().toStdString()}, {"port", dialog.port()}},
                    Map{{"socket_ip", dialog.ip().toStdString()}, {"socket_port", dialog.port()}});
}

// The supervisor opens the connection. A failure is logged and shown, and nothing is saved. On
// success, stored_settings are merged into cfg.interfaces under the uuid.
void MainWindow::open_instrument(const Map& parameters, const Value& stored_settings) {
    const QString name = qtext(instrument_->name());
    try {
        supervisor_->open(parameters);
    } catch (const std::exception& error) {
        diag::get("GUI")->warn("Failed connecting {}: {}", name.toStdString(), error.what());
        show_warning(this, "Selkora: Connect " + name,
                     "ERROR: Failed connecting " + name + ". " + error.what());
        return;
    }
    // A non-map value, as for USB, means there is nothing to keep.
    if (!stored_settings.is_map())
        return;
    const std::string& uuid = instrument_->uuid();
    // Keys are merged: a key in both maps takes the new value, and keys this dialog did not set
    // stay as they were.
    cfg_.update([&](Cfg& cfg) {
        Value* stored = cfg.interfaces.find(uuid);
        // Older files hold the bare port name: it becomes the settings object.
        if (!stored || !stored->is_map())
            cfg.interfaces[uuid] = Map{};
        Map& settings = cfg.interfaces[uuid].as_map();
        for (const auto& [key, value] : stored_settings.as_map())
            settings[key] = value;
    });
}

// Stopping needs no dialog. Starting keeps the choices, sets auto-reconnect, the UDP forward and
// the logger's prefix and path, and calls log_start last so the new file uses them.
void MainWindow::act_instrument_log() {
    if (instrument_->log_active()) {
        diag::get("GUI")->debug("Stop logging");
        supervisor_->log_stop();
        return;
    }
    DialogLoggerOptions dialog(*instrument_, this);
    dialog.start_from(entry_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    remember_logger_choices(dialog.choices());
    supervisor_->set_auto_reconnect(dialog.auto_reconnect());
    // Resolving the host again only when the address changed.
    if (const std::string address = dialog.udp_forward().toStdString();
        address != instrument_->udp_forward())
        instrument_->set_udp_forward(address);
    // The filename prefix is built from the dialog's cover text together with the instrument's
    // bare log prefix.
    instrument_->log_update_cfg(
        {{"filename_prefix",
          log_filename_prefix(dialog.cover_text().toStdString(), instrument_->bare_log_prefix())},
         {"path", dialog.log_path().toStdString()}});
    diag::get("GUI")->debug("Start logging");
    supervisor_->log_start();
}

// entry_ always takes the choices. The configuration file keeps them only when it already holds a
// map for this uuid.
void MainWindow::remember_logger_choices(const Map& choices) {
    for (const auto& [key, value] : choices)
        entry_[key] = value;
    const std::string& uuid = instrument_->uuid();
    try {
        cfg_.update([&](Cfg& cfg) {
            Value* stored = cfg.instruments.find(uuid);
            if (!stored || !stored->is_map())
                return;
            for (const auto& [key, value] : choices)
                stored->as_map()[key] = value;
        });
    } catch (const std::exception& error) {
        // Only the next dialog's starting choice is lost: logging starts all the same.
        diag::get("GUI")->warn("Unable to keep the logger options: {}", error.what());
    }
}

// The time series is marked only when it already has buffers. The spectrum traces are prepared
// again, and each panel is cleared rather than reset as after a new set-up.
void MainWindow::act_clear() {
    if (ts_plot_ && ts_plot_->has_buffers())
        rebuild_time_series_ = true;
    if (spectrum_plot_)
        prepare_spectrum_traces();
    for (GenericWidget* panel : panels_)
        panel->clear();
}

} // namespace selkora
