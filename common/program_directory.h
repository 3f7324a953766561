#pragma once
// The folder of the running executable and the folders found from it: every program (the
// window, the console tools, the processing library) looks its resources up here, so a build
// folder, a copied folder and an installed package all work the same way.
#include <filesystem>
#include <optional>

namespace selkora {

// The folder of the executable (its real path, symbolic links resolved); the working folder
// when it cannot be known.
std::filesystem::path program_directory();

// Forms, icon, alarm sounds, templates, "anc" tables: "resources" beside the program (a build
// folder, a copied folder) when it is there, else "../share/selkora" from the program's folder
// (an installed package). When neither exists, "resources" beside the program, so that a
// missing file is reported where a copied folder would hold it.
std::filesystem::path resources_directory();
std::filesystem::path resources_directory(const std::filesystem::path& program_dir);

// Whether the program in `program_dir` runs from an installed package: no resources beside
// it, its resources under "../share/selkora".
bool is_installed(const std::filesystem::path& program_dir);

// The diagnostic log files: "logs" beside the program in a build or copied folder. An
// installed program's folder is not writable, so its logs go to the folder systemd gives a
// service (LOGS_DIRECTORY), else to $XDG_STATE_HOME/selkora/logs, by default
// ~/.local/state/selkora/logs.
std::filesystem::path logs_directory();
std::filesystem::path logs_directory(const std::filesystem::path& program_dir);

// The configuration file every program reads: `given` (a --config FILE) when there is one,
// else "selkora_cfg.json" beside the program. The one place that knows where it lives.
std::filesystem::path
configuration_file(const std::optional<std::filesystem::path>& given = std::nullopt);

} // namespace selkora
