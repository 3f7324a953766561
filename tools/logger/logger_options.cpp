#include "logger_options.h"

#include "common/number_text.h"

#include <map>

namespace selkora::logger {

const char* const USAGE =
    "usage: selkora-logger [--config FILE] INSTRUMENT [--port DEV] [--baudrate N] [--bytesize N]\n"
    "                      [--parity N|E|O|M|S] [--stopbits N] [--timeout S] [--ip ADDR]\n"
    "                      [--udp-port N] [--log-dir DIR] [--prefix TEXT]\n";

namespace {

enum class Kind { text, integer, number, parity };

struct OptionRule {
    const char* key; // key under LoggerOptions::connection, or empty for the others
    Kind kind;
};

const std::map<std::string, OptionRule>& connection_options() {
    static const std::map<std::string, OptionRule> rules = {
        {"--port", {"port", Kind::text}},         {"--baudrate", {"baudrate", Kind::integer}},
        {"--bytesize", {"bytesize", Kind::integer}}, {"--parity", {"parity", Kind::parity}},
        {"--stopbits", {"stopbits", Kind::number}}, {"--timeout", {"timeout", Kind::number}},
        {"--ip", {"socket_ip", Kind::text}},       {"--udp-port", {"socket_port", Kind::integer}},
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

} // namespace

LoggerOptions parse_logger_options(const std::vector<std::string>& arguments) {
    LoggerOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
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
