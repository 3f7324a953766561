#pragma once
// The connection settings a console program takes on its command line: each one given
// overrides the setting stored for the instrument in the configuration.
#include "common/command_line.h"
#include "common/value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace selkora::tools {

struct ConnectionOptions {
    std::optional<std::string> port, parity, ip;
    std::optional<std::int64_t> baudrate, bytesize, udp_port;
    std::optional<double> stopbits, timeout;

    // The settings given, under the keys the stored `interfaces` value uses (port, baudrate,
    // bytesize, parity, stopbits, timeout, socket_ip, socket_port).
    Map settings() const;
};

// Declares --port, --baudrate, --bytesize, --parity, --stopbits, --timeout and, unless
// `serial_only`, --ip and --udp-port.
void declare_connection_options(CLI::App& command, ConnectionOptions& options,
                                bool serial_only = false);

} // namespace selkora::tools
