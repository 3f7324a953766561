#pragma once
// The command line of selkora-calibrate on the shared command-line layer: its subcommands, their
// options and help, and the dispatch to the plain functions of subcommands.h.
#include <string>
#include <vector>

namespace selkora::calibrate_tool {

// The arguments after the program's name; returns the exit status.
int run_command_line(const std::vector<std::string>& arguments);

} // namespace selkora::calibrate_tool
