/*
 * Turns the optional command-line connection settings into a map under the stored `interfaces`
 * keys, and declares the CLI11 options that fill them. `settings()` must be called on the same
 * `ConnectionOptions` passed to `declare_connection_options`, after parsing. The map then serves
 * as the overrides of `open_parameters`.
 */
#include "tools/connection/connection_options.h"

#include <cmath>

namespace selkora::tools {

Map ConnectionOptions::settings() const {
    Map given;
    // Only given options are copied. An unset one leaves its key absent, so the stored or default
    // value beneath it still applies in `open_parameters`.
    const auto put = [&given](const char* key, const auto& value) {
        if (value)
            given[key] = *value;
    };
    put("port", port);
    put("baudrate", baudrate);
    put("bytesize", bytesize);
    put("parity", parity);
    // Whole stop bits are stored as integers, as the connection dialog stores them.
    if (stopbits)
        given["stopbits"] = *stopbits == std::floor(*stopbits)
                                ? Value(static_cast<std::int64_t>(*stopbits))
                                : Value(*stopbits);
    // Same rule as stop bits: 2.0 is stored as the integer 2, while 0.1 stays a double.
    if (timeout)
        given["timeout"] = *timeout == std::floor(*timeout)
                               ? Value(static_cast<std::int64_t>(*timeout))
                               : Value(*timeout);
    // ip and udp_port are renamed to the socket keys that `open_parameters` reads for a socket
    // interface.
    put("socket_ip", ip);
    put("socket_port", udp_port);
    return given;
}

void declare_connection_options(CLI::App& command, ConnectionOptions& options, bool serial_only) {
    cli::option(command, "--port", options.port, "DEV", "serial port device");
    cli::option(command, "--baudrate", options.baudrate, "N", "serial baud rate (default 19200)");
    cli::option(command, "--bytesize", options.bytesize, "N",
                "serial byte size, 5 to 8 (default 8)");
    cli::option(command, "--parity", options.parity, "P",
                "serial parity: N, E, O, M or S (default N)")
        ->check([](const std::string& text) -> std::string {
            // Exactly one uppercase letter from NEOMS passes; "n" or "NE" fail. An empty return
            // tells CLI11 the value is valid.
            if (text.size() == 1 && std::string("NEOMS").find(text) != std::string::npos)
                return {};
            return "takes one of N, E, O, M, S, not '" + text + "'";
        });
    cli::option(command, "--stopbits", options.stopbits, "N",
                "serial stop bits: 1, 1.5 or 2 (default 1)");
    cli::option(command, "--timeout", options.timeout, "S",
                "serial read time-out in seconds (default 2)");
    // With `serial_only` the UDP options are never declared, so the command line rejects them.
    if (serial_only)
        return;
    cli::option(command, "--ip", options.ip, "ADDR", "UDP: local address to listen on");
    cli::option(command, "--udp-port", options.udp_port, "N", "UDP: local port to listen on");
}

} // namespace selkora::tools
