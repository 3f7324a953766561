#include "logger_options.h"

#include "common/errors.h"
#include "common/number_text.h"
#include "instruments/products_forwarder.h"

#include <map>

namespace selkora::logger {

const char* const USAGE = "usage: selkora-logger [--config FILE] [options] INSTRUMENT\n";

const char* const HELP =
    "usage: selkora-logger [--config FILE] INSTRUMENT [--port DEV] [--baudrate N] [--bytesize N]\n"
    "                      [--parity N|E|O|M|S] [--stopbits N] [--timeout S] [--ip ADDR]\n"
    "                      [--udp-port N] [--log-dir DIR] [--prefix TEXT] [--forward HOST:PORT]\n"
    "\n"
    "Logs one configured instrument without a window until SIGINT or SIGTERM: the raw and\n"
    "products logs its entry asks for, a new pair of files at each UTC day change and after\n"
    "the entry's length. A connection that ends by itself is opened again, after 1 s and then\n"
    "at most every 5 s, and logging resumes into new files.\n"
    "\n"
    "Arguments:\n"
    "  INSTRUMENT         a configured instrument: its UUID or its position (0 is the first)\n"
    "\n"
    "Options (connection settings default to those last used for the instrument):\n"
    "  --config FILE      configuration file (default: selkora_cfg.json beside the program)\n"
    "  --port DEV         serial port device\n"
    "  --baudrate N       serial baud rate (default 19200)\n"
    "  --bytesize N       serial byte size, 5 to 8 (default 8)\n"
    "  --parity P         serial parity: N, E, O, M or S (default N)\n"
    "  --stopbits N       serial stop bits: 1, 1.5 or 2 (default 1)\n"
    "  --timeout S        serial read time-out in seconds (default 2)\n"
    "  --ip ADDR          UDP: local address to listen on\n"
    "  --udp-port N       UDP: local port to listen on\n"
    "  --log-dir DIR      log folder (default: the entry's log_path)\n"
    "  --prefix TEXT      operator prefix before the file names, such as DIW (default: none)\n"
    "  --forward HOST:PORT  send every products row as one UDP datagram to HOST:PORT too\n"
    "                     ([ADDR]:PORT for IPv6; default: the entry's udp_forward, else off)\n"
    "  -h, --help         print this help\n"
    "\n"
    "Example:\n"
    "  selkora-logger 0 --port /dev/ttyUSB0 --baudrate 115200 --log-dir /data/cruise --prefix "
    "DIW\n";

namespace {

enum class Kind { text, integer, number, parity };

struct OptionRule {
    const char* key; // key under LoggerOptions::connection, or empty for the others
    Kind kind;
};

const std::map<std::string, OptionRule>& connection_options() {
    static const std::map<std::string, OptionRule> rules = {
        {"--port", {"port", Kind::text}},
        {"--baudrate", {"baudrate", Kind::integer}},
        {"--bytesize", {"bytesize", Kind::integer}},
        {"--parity", {"parity", Kind::parity}},
        {"--stopbits", {"stopbits", Kind::number}},
        {"--timeout", {"timeout", Kind::number}},
        {"--ip", {"socket_ip", Kind::text}},
        {"--udp-port", {"socket_port", Kind::integer}},
    };
    return rules;
}

Value convert(const std::string& option, const std::string& text, Kind kind) {
    switch (kind) {
    case Kind::integer:
        if (const auto v = parse_int(text))
            return *v;
        throw UsageError(option + " takes a whole number, not '" + text + "'");
    case Kind::number:
        if (const auto v = parse_double(text))
            return *v == static_cast<double>(static_cast<long long>(*v))
                       ? Value(static_cast<long long>(*v))
                       : Value(*v);
        throw UsageError(option + " takes a number, not '" + text + "'");
    case Kind::parity:
        if (text.size() == 1 && std::string("NEOMS").find(text) != std::string::npos)
            return text;
        throw UsageError("--parity takes one of N, E, O, M, S, not '" + text + "'");
    default:
        return text;
    }
}

std::string checked_forward_address(const std::string& text) {
    try {
        ProductsForwarder::parse_address(text);
    } catch (const ValueError& e) {
        throw UsageError(std::string("--forward: ") + e.what());
    }
    return text;
}

} // namespace

LoggerOptions parse_logger_options(const std::vector<std::string>& arguments) {
    LoggerOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-h" || argument == "--help") {
            options.help = true;
            return options;
        }
        if (argument.rfind("--", 0) != 0) {
            positional.push_back(argument);
            continue;
        }
        if (i + 1 >= arguments.size())
            throw UsageError(argument + " needs a value");
        const std::string& value = arguments[++i];
        if (argument == "--config")
            options.config = value;
        else if (argument == "--log-dir")
            options.log_dir = value;
        else if (argument == "--prefix")
            options.prefix = value;
        else if (argument == "--forward")
            options.forward = checked_forward_address(value);
        else if (const auto rule = connection_options().find(argument);
                 rule != connection_options().end())
            options.connection[rule->second.key] = convert(argument, value, rule->second.kind);
        else
            throw UsageError("unknown option " + argument);
    }
    if (positional.size() != 1)
        throw UsageError("give exactly one INSTRUMENT (a UUID or a position)");
    options.instrument = positional.front();
    return options;
}

} // namespace selkora::logger
