/*
 * Declares the command line of selkora-logger and the help text that goes with it. Each option
 * writes into its own LoggerOptions field, and main reads those fields after parsing. There is one
 * required instrument argument, the configuration file and the shared connection options, plus
 * optional overrides for the log folder, the file prefix and UDP forwarding.
 */
#include "logger_options.h"

namespace selkora::logger {

const char* const SUMMARY =
    "Logs one configured instrument without a window until SIGINT or SIGTERM: the raw and\n"
    "products logs its entry asks for, a new pair of files at each UTC day change and after\n"
    "the entry's length. A connection that ends by itself is opened again, after 1 s and then\n"
    "at most every 5 s, and logging resumes into new files. Connection settings default to\n"
    "those last used for the instrument";

const char* const EXAMPLE =
    "selkora-logger 0 --port /dev/ttyUSB0 --baudrate 115200 --log-dir /data/cruise --prefix DIW";

void declare_logger_options(cli::CommandLine& line, LoggerOptions& options) {
    CLI::App& app = line.app();
    // Only the text is stored here; run resolves it against the configuration and exits with
    // status 1 when nothing matches.
    cli::argument(app, "INSTRUMENT", options.instrument,
                  "a configured instrument: its UUID or its position (0 is the first)")
        ->required();
    cli::option(app, "--config", options.config, "FILE",
                "configuration file (default: selkora_cfg.json beside the program)");
    tools::declare_connection_options(app, options.connection);
    cli::option(app, "--log-dir", options.log_dir, "DIR",
                "log folder (default: the entry's log_path)");
    cli::option(app, "--prefix", options.prefix, "TEXT",
                "operator prefix before the file names, such as DIW (default: none)");
    // When left unset, the entry's own udp_forward stays in force; main checks the address syntax
    // right after parsing.
    cli::option(app, "--forward", options.forward, "HOST:PORT",
                "send every products row as one UDP datagram to HOST:PORT too ([ADDR]:PORT for "
                "IPv6; default: the entry's udp_forward, else off)");
}

} // namespace selkora::logger
