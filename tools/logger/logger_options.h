#pragma once
// The command line of selkora-logger.
#include "common/value.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace selkora::logger {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one-line usage printed with a wrong command line, and the whole help.
extern const char* const USAGE;
extern const char* const HELP;

struct LoggerOptions {
    std::string config;     // empty: "selkora_cfg.json" in the program directory
    std::string instrument; // UUID or position
    // Connection settings given on the command line, under the keys the stored `interfaces`
    // value uses (port, baudrate, bytesize, parity, stopbits, timeout, socket_ip, socket_port).
    Map connection;
    std::optional<std::string> log_dir;
    std::optional<std::string> prefix;
    std::optional<std::string> forward; // HOST:PORT, checked; replaces the entry's udp_forward
    bool help = false;                  // -h or --help: print the help and nothing else
};

// Throws UsageError naming the problem.
LoggerOptions parse_logger_options(const std::vector<std::string>& arguments);

} // namespace selkora::logger
