#include "app/program_paths.h"

namespace selkora {

namespace fs = std::filesystem;

fs::path program_directory() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : exe.parent_path();
}

fs::path resources_directory() { return program_directory() / "resources"; }

fs::path logs_directory() { return program_directory() / "logs"; }

} // namespace selkora
