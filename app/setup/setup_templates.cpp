/*
 * Lists the setup forms in a folder and turns a module key back into its form file name.
 * setup_templates keeps each regular file named "setup_" + at least one character + ".ui" and
 * strips both ends, so "setup_ontrak.ui" gives "ontrak". setup_form_file builds that name again,
 * after refusing a module that is not a plain name.
 */
#include "app/setup/setup_templates.h"

#include "common/errors.h"
#include "common/safe_path.h"

#include <algorithm>

namespace selkora {
namespace {

constexpr std::string_view PREFIX = "setup_";
constexpr std::string_view SUFFIX = ".ui";

} // namespace

std::vector<std::string> setup_templates(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // When the folder is missing or unreadable, `error` is set instead of an exception being
    // thrown, the loop runs no times, and the result is empty.
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (item.is_regular_file() && name.size() > PREFIX.size() + SUFFIX.size() &&
            name.starts_with(PREFIX) && name.ends_with(SUFFIX))
            files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> templates;
    for (const auto& name : files)
        templates.push_back(
            name.substr(PREFIX.size(), name.size() - PREFIX.size() - SUFFIX.size()));
    return templates;
}

QString setup_form_file(const std::string& module) {
    // The module of a stored entry is outside input: it may name a form, never a path.
    if (!is_safe_relative_name(module) || module.find_first_of("/\\") != std::string::npos)
        throw ValueError("Unsafe file name: " + module);
    return QString::fromStdString(std::string(PREFIX) + module + std::string(SUFFIX));
}

} // namespace selkora
