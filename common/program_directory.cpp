/*
 * Finds the directory of the running program and derives the resource, log and configuration paths
 * from it. A program directory counts as installed when it has no "resources" subdirectory but its
 * parent holds share/selkora. In that case resources and logs move to those installed locations;
 * otherwise they sit beside the executable. The overloads without an argument all start from
 * program_directory().
 */
#include "common/program_directory.h"

#include <cstdlib>

namespace selkora {

namespace fs = std::filesystem;

namespace {

fs::path beside(const fs::path& program_dir) {
    return program_dir / "resources";
}

fs::path installed_resources(const fs::path& program_dir) {
    return program_dir.parent_path() / "share" / "selkora";
}

// An environment variable's value, or empty when it is unset or empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

fs::path program_directory() {
    std::error_code error;
    // Reads the /proc/self/exe link; if that fails, the current working directory is used instead.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : exe.parent_path();
}

bool is_installed(const fs::path& program_dir) {
    std::error_code error;
    // The error_code overloads throw no errors; a directory that cannot be examined counts as
    // absent.
    return !fs::is_directory(beside(program_dir), error) &&
           fs::is_directory(installed_resources(program_dir), error);
}

fs::path resources_directory(const fs::path& program_dir) {
    return is_installed(program_dir) ? installed_resources(program_dir) : beside(program_dir);
}

fs::path resources_directory() {
    return resources_directory(program_directory());
}

fs::path logs_directory(const fs::path& program_dir) {
    if (!is_installed(program_dir))
        return program_dir / "logs";
    if (const std::string service = environment("LOGS_DIRECTORY"); !service.empty())
        // systemd lists one folder per LogsDirectory= entry, separated by colons.
        return service.substr(0, service.find(':'));
    // The base directory specification ignores a relative XDG_STATE_HOME.
    if (const fs::path state = environment("XDG_STATE_HOME"); state.is_absolute())
        return state / "selkora" / "logs";
    // If HOME is unset, this becomes the relative path ".local/state/selkora/logs".
    return fs::path(environment("HOME")) / ".local" / "state" / "selkora" / "logs";
}

fs::path logs_directory() {
    return logs_directory(program_directory());
}

std::filesystem::path configuration_file(const std::optional<std::filesystem::path>& given) {
    // An empty given path is treated the same as none.
    if (given && !given->empty())
        return *given;
    return program_directory() / "selkora_cfg.json";
}

} // namespace selkora
