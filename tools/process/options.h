#pragma once
// The command line of selkora-process, on the shared command-line layer.
#include "tools/process/pipeline.h"

#include <optional>
#include <string>
#include <vector>

namespace selkora::process {

// Fills `options` from the arguments (after the program's name). Returns the status to end with
// when the help was printed (0) or the command line was wrong (2, usage and reason printed).
std::optional<int> parse_command_line(const std::vector<std::string>& arguments,
                                      ProcessOptions& options);

} // namespace selkora::process
