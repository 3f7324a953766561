#pragma once
// Chooses the serial port and its line settings, starting from the settings last used for the
// instrument. The port list can also be typed into, for a device the system does not list
// (a pseudo-terminal, an adapter that enumerates late).
#include "common/cfg.h"
#include "common/value.h"
#include "instruments/instrument.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDoubleSpinBox;

namespace selkora {

class DialogSerialConnection : public QDialog {
    Q_OBJECT
public:
    static constexpr int DEFAULT_BAUDRATE = 19200;
    static constexpr double DEFAULT_TIMEOUT = 2;

    DialogSerialConnection(const Instrument& instrument, const Cfg& cfg, QWidget* parent = nullptr);

    // Valid after the dialog was accepted; ValueError for a text outside the lists.
    QString port() const;
    int baudrate() const;
    int bytesize() const;
    QString parity() const; // "N", "E", "O", "M" or "S"
    double stopbits() const;
    double timeout() const;
    // The six settings under the keys the serial interface opens with and the configuration
    // stores: port, baudrate, bytesize, parity, stopbits, timeout.
    Map settings() const;

private:
    void list_ports();
    void preselect(const Instrument& instrument, const Value* stored);

    QComboBox* port_;
    QComboBox* baudrate_;
    QComboBox* bytesize_;
    QComboBox* parity_;
    QComboBox* stopbits_;
    QDoubleSpinBox* timeout_;
};

} // namespace selkora
