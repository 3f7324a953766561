#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brosnel {

// The option parser's result: options in command-line order and the positional arguments.
struct ParsedCommandLine {
    std::string program_name;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
};

// A value may follow its option as the next argument: an empty argument, one that does not start
// with "-", or a negative number ("-" then digits with at most one ".").
bool is_option_value(const std::string& argument);

ParsedCommandLine tokenize_command_line(const std::vector<std::string>& arguments);

// The fixed usage suffix printed after "Usage: " and the program name.
extern const char* const USAGE_SUFFIX;

// Whether an option is -h or --help: the help is printed instead of a run.
bool asks_for_help(const ParsedCommandLine& parsed);

// The whole help: usage, arguments, every option with its default, an example. `program` is
// the name the program was started by, without its folder.
std::string help_text(const std::string& program);

} // namespace brosnel
