#pragma once
// The INI files HydroScat calibrations come in: "[Section]" lines, "key=value" lines split at the
// first "=" with blanks around key and value trimmed, blank lines and lines beginning with ";" or
// "#" ignored. Keys match without regard to case; sections and keys keep their file order.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hydroscat {

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> items; // key as written, value

    // The value of `key` (any letter case), or nullopt.
    std::optional<std::string> get(std::string_view key) const;
};

class IniFile {
public:
    // Throws IniError naming the line that is neither a section, an item, a comment nor blank,
    // or an item before the first section.
    static IniFile parse(std::string_view text);
    // Throws IniError as parse, and selkora::IoError when the file cannot be read.
    static IniFile read(const std::filesystem::path& path);

    const std::vector<IniSection>& sections() const { return sections_; }
    // The section named exactly `name`, or nullptr.
    const IniSection* section(std::string_view name) const;

private:
    std::vector<IniSection> sections_;
};

} // namespace hydroscat
