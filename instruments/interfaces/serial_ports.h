#pragma once
// The serial ports of this computer, for the connection dialog.
#include <string>
#include <vector>

namespace selkora {

struct SerialPortEntry {
    std::string device;      // what SerialInterface opens: "/dev/ttyUSB0", "COM3"
    std::string description; // "n/a" when the system gives none
};

// Sorted by device name.
std::vector<SerialPortEntry> list_serial_ports();

} // namespace selkora
