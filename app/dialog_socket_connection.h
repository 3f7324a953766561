#pragma once
// Chooses the local address and port of the datagram listener, starting from the ones last used
// for the instrument.
#include "common/cfg.h"
#include "instruments/instrument.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QSpinBox;

namespace selkora {

class DialogSocketConnection : public QDialog {
    Q_OBJECT
public:
    DialogSocketConnection(const Instrument& instrument, const Cfg& cfg, QWidget* parent = nullptr);

    QString ip() const;
    int port() const;

private:
    QLineEdit* ip_;
    QSpinBox* port_;
};

} // namespace selkora
