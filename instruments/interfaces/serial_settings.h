#pragma once
// The line settings of a serial port: read from the open parameters, applied through termios.
#include "common/value.h"

#include <optional>
#include <string>

#include <termios.h>

namespace selkora {

struct SerialSettings {
    std::string port;
    int baudrate = 19200;
    int bytesize = 8;
    char parity = 'N'; // N, E, O, M or S: none, even, odd, mark, space
    double stopbits = 1;
    std::optional<double> timeout = 2.0; // seconds; nullopt blocks
};

// Reads port, baudrate, bytesize, parity, stopbits and timeout (absent ones keep their defaults,
// a null timeout blocks). ValueError "SerialInterface requires a port." without a port, and a
// ValueError naming any other setting that cannot be used.
SerialSettings parse_serial_settings(const Map& parameters);

// `current` turned into a raw line with these settings, without flow control.
termios line_settings(const SerialSettings& settings, termios current);

// Puts the open port `fd` into raw mode with these settings, without flow control.
// IoError with the system's text when the port refuses them.
void apply_serial_settings(int fd, const SerialSettings& settings);

} // namespace selkora
