/*
 * Rejects names that could escape the folder they are joined to, and joins only names that pass
 * that check.
 */
#include "common/safe_path.h"

#include "common/errors.h"

#include <string>

namespace selkora {

bool is_safe_relative_name(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    if (name.front() == '/' || name.front() == '\\')
        return false;
    // A drive prefix such as "C:" makes the name absolute on Windows.
    if (name.size() >= 2 && name[1] == ':')
        return false;
    // Splits on both separators, so "a\..\b" is caught on any platform. start may reach
    // name.size(), and a trailing separator then gives an empty last component, which is allowed.
    // "..a" passes; "a/../b" fails on its middle component.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::filesystem::path join_untrusted(const std::filesystem::path& folder, std::string_view name) {
    if (!is_safe_relative_name(name))
        throw ValueError("Unsafe file name: " + std::string(name));
    return folder / std::filesystem::path(std::string(name));
}

} // namespace selkora
