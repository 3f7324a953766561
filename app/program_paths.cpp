/*
 * Resolves the diagnostic logs folder as "logs" joined to the program directory.
 */
#include "app/program_paths.h"

namespace selkora {

namespace fs = std::filesystem;

fs::path logs_directory() {
    return program_directory() / "logs";
}

} // namespace selkora
