#pragma once
// The command line of selkora-logger.
#include "common/command_line.h"
#include "tools/connection/connection_options.h"

#include <optional>
#include <string>

namespace selkora::logger {

struct LoggerOptions {
    std::string config;     // empty: the configuration file beside the program
    std::string instrument; // UUID or position
    tools::ConnectionOptions connection;
    std::optional<std::string> log_dir;
    std::optional<std::string> prefix;
    std::optional<std::string> forward; // HOST:PORT; replaces the entry's udp_forward
};

// Declares every option of the program on `line`, filling `options`.
void declare_logger_options(cli::CommandLine& line, LoggerOptions& options);

// The summary and example the help shows.
extern const char* const SUMMARY;
extern const char* const EXAMPLE;

} // namespace selkora::logger
