#pragma once
// The folder of the running executable, where programs find their resources.
#include <filesystem>

namespace selkora {

// The folder of the executable; the working folder when it cannot be known.
std::filesystem::path program_directory();

} // namespace selkora
