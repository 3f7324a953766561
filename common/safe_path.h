#pragma once
// Joining names that come from outside (archive members, instrument file listings, operator
// prefixes) to a local folder.
#include <filesystem>
#include <string_view>

namespace selkora {

// True when `name` is a relative path that stays inside the folder it is joined to: not empty,
// no root or drive prefix, no ".." component, no NUL byte.
bool is_safe_relative_name(std::string_view name);

// `folder` / `name`; throws ValueError "Unsafe file name: <name>" when `name` is not safe.
std::filesystem::path join_untrusted(const std::filesystem::path& folder, std::string_view name);

} // namespace selkora
