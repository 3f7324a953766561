#include "common/program_directory.h"

namespace selkora {

std::filesystem::path program_directory() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path resources_directory() {
    return program_directory() / "resources";
}

std::filesystem::path configuration_file(const std::optional<std::filesystem::path>& given) {
    if (given && !given->empty())
        return *given;
    return program_directory() / "selkora_cfg.json";
}

} // namespace selkora
