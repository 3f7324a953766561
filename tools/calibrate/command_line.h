#pragma once
// The command line of selkora-calibrate, one row per subcommand.
#include "tools/calibrate/subcommands.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::calibrate_tool {

using Arguments = std::vector<std::string>;

struct Subcommand {
    std::string_view name;
    std::string_view usage;   // the arguments, after "selkora-calibrate <name>"
    std::string_view summary; // one line
    // Parses the arguments after the name and runs the subcommand.
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
    std::string_view options;  // lines "  --option  what it does (default)", each ending "\n"
    std::string_view example;  // one command line, without "selkora-calibrate"
    bool writes_files = false; // takes --out and --templates
};

// The arguments after the program's name; returns the exit status.
int run_command_line(const Arguments& args, std::ostream& out, std::ostream& err);

} // namespace selkora::calibrate_tool
