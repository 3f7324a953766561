/*
 * Splits INI text into lines and fills a map of sections, each mapping lower-cased keys to trimmed
 * values; get lower-cases its key the same way, while section names must match exactly.
 */
#include "common/ini_file.h"

#include "common/errors.h"

#include <algorithm>
#include <cctype>

namespace selkora {
namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    std::map<std::string, std::string>* section = nullptr;
    std::size_t line_number = 0;
    std::size_t start = 0;
    // The <= keeps the text after the last newline as a final line, and an empty text as one empty
    // line; end + 1 then exceeds the size and stops the loop.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        ++line_number;
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // A repeated header reopens the same section, where a repeated key overwrites the
            // earlier value; map nodes never move, so the pointer stays valid as sections are
            // added.
            section = &ini.sections_[std::string(trim(line.substr(1, line.size() - 2)))];
            continue;
        }
        // The first '=' or ':' splits the line, so values may contain either; a separator at 0
        // means an empty key.
        const std::size_t separator = line.find_first_of("=:");
        if (!section || separator == std::string_view::npos || separator == 0)
            throw ValueError("Invalid INI file at line " + std::to_string(line_number));
        (*section)[lower(trim(line.substr(0, separator)))] =
            std::string(trim(line.substr(separator + 1)));
    }
    return ini;
}

bool IniFile::has_section(const std::string& section) const {
    return sections_.count(section) > 0;
}

std::optional<std::string> IniFile::get(const std::string& section, std::string_view key) const {
    const auto found = sections_.find(section);
    if (found == sections_.end())
        return std::nullopt;
    const auto value = found->second.find(lower(key));
    if (value == found->second.end())
        return std::nullopt;
    return value->second;
}

} // namespace selkora
