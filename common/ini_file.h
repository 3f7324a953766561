#pragma once
// INI files as instrument makers ship them: "[section]" lines, "key = value" or "key: value"
// lines, comments starting with '#' or ';'. Section names are kept as written; key names are
// compared without regard to case; values are trimmed. A key before any section, or a line that
// is none of these, makes the file invalid.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace selkora {

class IniFile {
public:
    // Throws ValueError naming the line for a malformed file.
    static IniFile parse(std::string_view text);

    bool has_section(const std::string& section) const;
    // The value, or nullopt when the section or key is absent.
    std::optional<std::string> get(const std::string& section, std::string_view key) const;

private:
    // key names in lower case
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

} // namespace selkora
