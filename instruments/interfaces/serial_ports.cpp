/*
 * Lists the serial ports through Qt's QSerialPortInfo as device path and description pairs. An
 * empty description becomes "n/a", and the list is sorted by the device string so the order is
 * stable.
 */
#include "instruments/interfaces/serial_ports.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace selkora {

std::vector<SerialPortEntry> list_serial_ports() {
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString description = info.description();
        ports.push_back({info.systemLocation().toStdString(),
                         description.isEmpty() ? "n/a" : description.toStdString()});
    }
    std::sort(ports.begin(), ports.end(),
              [](const auto& a, const auto& b) { return a.device < b.device; });
    return ports;
}

} // namespace selkora
