#pragma once
// The program's folders: everything is found relative to the program directory (the folder
// of the executable), which is also made the working directory at start.
#include "common/program_directory.h"

#include <filesystem>

namespace selkora {

// "logs" under the program directory: the diagnostic log files.
std::filesystem::path logs_directory();

} // namespace selkora
