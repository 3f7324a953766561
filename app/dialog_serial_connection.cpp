/*
 * Lets the operator pick a serial port and its line settings. The constructor lists the ports the
 * system reports. It then preselects from the interface entry stored under the instrument's UUID,
 * falling back to the instrument's defaults and then to fixed defaults. The getters turn the
 * chosen list texts back into the values the serial interface takes, and throw ValueError for text
 * outside the lists. settings() gathers those values into one map, so it can throw too.
 */
#include "app/dialog_serial_connection.h"

#include "common/diag_log.h"
#include "common/errors.h"
#include "instruments/interfaces/serial_ports.h"
#include "widgets/form_loader.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>

#include <array>
#include <filesystem>
#include <utility>

namespace selkora {
namespace {

// Pairs each parity as the form lists it with its one-letter code; parity_text and parity() both
// search this table.
constexpr std::array<std::pair<const char*, const char*>, 5> PARITIES = {
    {{"none", "N"}, {"even", "E"}, {"odd", "O"}, {"mark", "M"}, {"space", "S"}}};

QString parity_text(const std::string& code) {
    for (const auto& [text, value] : PARITIES)
        if (code == value)
            return text;
    // An unknown code gives an empty text, which the callers treat as invalid.
    return {};
}

QString number_text(const Value& value) {
    if (value.is_int())
        return QString::number(value.as_int());
    if (value.is_double())
        return QString::number(value.as_double(), 'g', 12); // 2.0 reads "2", as the list
    // Anything else, such as a baud rate stored as text, is shown as text; other values appear in
    // their textual form.
    return QString::fromStdString(value.is_text() ? value.as_text() : value.to_text());
}

// Selects `wanted`; a text the list does not offer (an older file, a rate this form lacks)
// falls back to `fallback` with a warning instead of leaving the dialog unusable.
void select_text(QComboBox* list, const QString& wanted, const QString& fallback,
                 const char* setting) {
    int index = list->findText(wanted);
    if (index < 0) {
        diag::get("GUI")->warn("cfg {} {} not available, using {}.", setting, wanted.toStdString(),
                               fallback.toStdString());
        index = list->findText(fallback);
    }
    // If the fallback is missing too, the index stays -1 and the list shows no selection.
    list->setCurrentIndex(index);
}

} // namespace

DialogSerialConnection::DialogSerialConnection(const Instrument& instrument, const Cfg& cfg,
                                               QWidget* parent)
    : QDialog(parent) {
    load_form(this, "serial_connection.ui");
    setWindowTitle("Selkora: Connect Serial Port");
    port_ = form_control<QComboBox>(this, "cb_port");
    baudrate_ = form_control<QComboBox>(this, "cb_baudrate");
    bytesize_ = form_control<QComboBox>(this, "cb_bytesize");
    parity_ = form_control<QComboBox>(this, "cb_parity");
    stopbits_ = form_control<QComboBox>(this, "cb_stopbits");
    timeout_ = form_control<QDoubleSpinBox>(this, "sb_timeout");
    auto* buttons = form_control<QDialogButtonBox>(this, "button_box");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Ports are listed first, since preselect looks the stored port up among the items.
    list_ports();
    preselect(instrument, cfg.interfaces.find(instrument.uuid()));
}

void DialogSerialConnection::list_ports() {
    port_->setEditable(true);
    // Typed text is not added to the list, so port() can tell a listed device from a typed one.
    port_->setInsertPolicy(QComboBox::NoInsert);
    for (const SerialPortEntry& entry : list_serial_ports()) {
        QString text = QString::fromStdString(entry.device);
        // A description reading "n/a" is left out; the item's data always keeps the bare device
        // name.
        if (!entry.description.empty() && entry.description != "n/a")
            text += " - " + QString::fromStdString(entry.description);
        port_->addItem(text, QString::fromStdString(entry.device));
    }
}

void DialogSerialConnection::preselect(const Instrument& instrument, const Value* stored) {
    QString baudrate =
        QString::number(instrument.default_serial_baudrate.value_or(DEFAULT_BAUDRATE));
    QString bytesize = "8 bits";
    QString parity = parity_text(instrument.default_serial_parity.value_or("N"));
    if (parity.isEmpty())
        parity = "none";
    QString stopbits = "1";
    double timeout = instrument.default_serial_timeout.value_or(DEFAULT_TIMEOUT);
    // These fallbacks are the instrument's defaults, not the stored values, so a stored rate or
    // parity the list lacks reverts to them.
    const QString default_baudrate = baudrate, default_parity = parity;

    // Older files store the bare port name.
    Map settings;
    if (stored && stored->is_text())
        settings["port"] = *stored;
    else if (stored && stored->is_map())
        settings = stored->as_map();
    // A stored port that is neither listed nor present on disk leaves the list on its first item.
    if (const Value* port = settings.find("port"); port && port->is_text()) {
        const QString device = QString::fromStdString(port->as_text());
        const int index = port_->findData(device);
        if (index >= 0)
            port_->setCurrentIndex(index);
        else if (std::filesystem::exists(port->as_text()))
            // A device the system does not enumerate (a pseudo-terminal, a by-id link).
            port_->setEditText(device);
    }
    if (const Value* v = settings.find("baudrate"); v && !v->is_null())
        baudrate = number_text(*v);
    if (const Value* v = settings.find("bytesize"); v && !v->is_null())
        bytesize = number_text(*v) + " bits";
    if (const Value* v = settings.find("parity"); v && !v->is_null()) {
        const QString text = v->is_text() ? parity_text(v->as_text()) : QString();
        if (text.isEmpty())
            diag::get("GUI")->warn("cfg parity invalid.");
        else
            parity = text;
    }
    if (const Value* v = settings.find("stopbits"); v && !v->is_null())
        stopbits = number_text(*v);
    // Only a stored number replaces the timeout; anything else keeps the default.
    if (const Value* v = settings.find("timeout"); v && v->is_number())
        timeout = v->as_double();

    select_text(baudrate_, baudrate, default_baudrate, "baudrate");
    select_text(bytesize_, bytesize, "8 bits", "bytesize");
    select_text(parity_, parity, default_parity, "parity");
    select_text(stopbits_, stopbits, "1", "stopbits");
    timeout_->setValue(timeout);
}

QString DialogSerialConnection::port() const {
    const int index = port_->findText(port_->currentText());
    // A text matching an item, such as "COM3 - USB Serial", gives that item's device, "COM3".
    // Typed text is returned trimmed.
    return index >= 0 ? port_->itemData(index).toString() : port_->currentText().trimmed();
}

int DialogSerialConnection::baudrate() const {
    bool ok = false;
    const int rate = baudrate_->currentText().toInt(&ok);
    if (!ok)
        throw ValueError("serial baud rate not defined");
    return rate;
}

int DialogSerialConnection::bytesize() const {
    static const QStringList sizes = {"5 bits", "6 bits", "7 bits", "8 bits"};
    const int position = sizes.indexOf(bytesize_->currentText());
    if (position < 0)
        throw ValueError("serial byte size not defined");
    // The list position is the size minus five: "7 bits" sits at position 2 and gives 7.
    return 5 + position;
}

QString DialogSerialConnection::parity() const {
    for (const auto& [text, value] : PARITIES)
        if (parity_->currentText() == text)
            return value;
    throw ValueError("serial parity not defined");
}

double DialogSerialConnection::stopbits() const {
    const QString text = stopbits_->currentText();
    // Only the three standard counts are accepted; "1.5" reads as 1.5.
    if (text == "1" || text == "1.5" || text == "2")
        return text.toDouble();
    throw ValueError("serial stop bits not defined");
}

double DialogSerialConnection::timeout() const {
    return timeout_->value();
}

Map DialogSerialConnection::settings() const {
    Map settings;
    // Each getter may throw ValueError, so a bad list text stops the whole map from being built.
    settings["port"] = port().toStdString();
    settings["baudrate"] = baudrate();
    settings["bytesize"] = bytesize();
    settings["parity"] = parity().toStdString();
    settings["stopbits"] = stopbits();
    settings["timeout"] = timeout();
    return settings;
}

} // namespace selkora
