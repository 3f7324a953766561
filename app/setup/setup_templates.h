#pragma once
// The instrument templates: one per "setup_<module>.ui" form in the forms folder.
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace selkora {

// The template names (the module keys) of the setup forms in `folder`, sorted by file name.
std::vector<std::string> setup_templates(const std::filesystem::path& folder);

// The form file of a template: "setup_" + module + ".ui". ValueError "Unsafe file name: ..." when
// the module is not a plain name.
QString setup_form_file(const std::string& module);

} // namespace selkora
