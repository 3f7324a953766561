#pragma once
// The folder of the running executable and the resources found from it: every program (the
// window, the console tools, the processing library) looks its resources up here, so a build
// folder, a copied folder and an installed package all work the same way.
#include <filesystem>
#include <optional>

namespace selkora {

// The folder of the executable; the working folder when it cannot be known.
std::filesystem::path program_directory();

// "resources" beside the program: forms, icon, alarm sounds, templates, "anc" tables.
std::filesystem::path resources_directory();

// The configuration file every program reads: `given` (a --config FILE) when there is one,
// else "selkora_cfg.json" beside the program. The one place that knows where it lives.
std::filesystem::path
configuration_file(const std::optional<std::filesystem::path>& given = std::nullopt);

} // namespace selkora
