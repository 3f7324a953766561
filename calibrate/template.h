#pragma once
// Text templates with dollar placeholders: "$name" or "${name}" (a letter or underscore, then
// letters, digits or underscores) is replaced by the value given for the name, "$$" by one "$".
// A template is parsed once and then filled as often as needed, which the calibration files do
// once per channel.
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calibration {

// One placeholder's value for a substitution.
struct TemplateValue {
    std::string_view name;
    std::string_view text;
};

class Template {
public:
    // Parses `text`; `name` (the template's file name) is what errors report. ValueError
    // "Invalid placeholder in template NAME, line L, col C" for a "$" that starts neither form.
    Template(std::string_view text, std::string name);

    const std::string& name() const { return name_; }
    // The distinct placeholder names, in order of first appearance.
    const std::vector<std::string>& placeholders() const { return placeholders_; }

    // Appends the filled text to `out`. ValueError "No value for placeholder 'P' in template
    // NAME" when a placeholder has no value; `out` may then hold a part of the text.
    void substitute_to(std::string& out, std::span<const TemplateValue> values) const;
    std::string substitute(std::span<const TemplateValue> values) const;

private:
    // Literal text, then the placeholder at `placeholder` (or none for the last piece).
    struct Piece {
        std::string literal;
        std::size_t placeholder;
    };
    static constexpr std::size_t NO_PLACEHOLDER = static_cast<std::size_t>(-1);

    std::string name_;
    std::vector<Piece> pieces_;
    std::vector<std::string> placeholders_;
};

// "templates" in the program's resources, where the calibration templates ship.
std::filesystem::path templates_directory();

// Templates read from one folder, each file read and parsed on its first use only.
class TemplateFolder {
public:
    explicit TemplateFolder(std::filesystem::path folder = templates_directory());

    const std::filesystem::path& folder() const { return folder_; }
    // The template in file `name`; IoError "Unable to read template PATH: REASON" when the file
    // cannot be read, ValueError as Template for a malformed one.
    const Template& get(const std::string& name);

private:
    std::filesystem::path folder_;
    std::map<std::string, Template, std::less<>> templates_;
};

} // namespace calibration
