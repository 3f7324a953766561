/*
 * Asks for the address and port of the datagram listener and prefills both from the interface
 * entry stored under the instrument's UUID.
 */
#include "app/dialog_socket_connection.h"

#include "widgets/form_loader.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QSpinBox>

namespace selkora {

DialogSocketConnection::DialogSocketConnection(const Instrument& instrument, const Cfg& cfg,
                                               QWidget* parent)
    : QDialog(parent) {
    load_form(this, "socket_connection.ui");
    setWindowTitle("Selkora: Connect UDP Port");
    ip_ = form_control<QLineEdit>(this, "le_ip");
    port_ = form_control<QSpinBox>(this, "sb_port");
    auto* buttons = form_control<QDialogButtonBox>(this, "button_box");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const Value* stored = cfg.interfaces.find(instrument.uuid());
    if (!stored || !stored->is_map())
        return;
    const Value* ip = stored->as_map().find("socket_ip");
    const Value* port = stored->as_map().find("socket_port");
    // The two are restored only together, when the address is text and the port an integer;
    // otherwise the form's values stay.
    if (ip && ip->is_text() && port && port->is_int()) {
        ip_->setText(QString::fromStdString(ip->as_text()));
        // setValue clamps the stored port to the spin box's range.
        port_->setValue(static_cast<int>(port->as_int()));
    }
}

QString DialogSocketConnection::ip() const {
    return ip_->text().trimmed();
}

int DialogSocketConnection::port() const {
    return port_->value();
}

} // namespace selkora
