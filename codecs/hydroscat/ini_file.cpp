/*
 * Parses INI text into sections that keep their file order, each holding key=value pairs in
 * first-seen order. Key lookup ignores ASCII case, while section lookup matches names exactly.
 * Malformed lines raise IniError with a 1-based line number, and read() adds IoError for files it
 * cannot open or read.
 */
#include "codecs/hydroscat/ini_file.h"

#include "codecs/hydroscat/blanks.h"
#include "codecs/hydroscat/errors.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace hydroscat {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // Strings of different lengths never match, and only A to Z are folded, so non-ASCII bytes
    // must match exactly.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

std::optional<std::string> IniSection::get(std::string_view key) const {
    for (const auto& [name, value] : items)
        if (same_ignoring_case(name, key))
            return value;
    return std::nullopt;
}

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Every physical line is counted, including blank and comment lines, so error numbers
        // match the file.
        ++number;
        const std::string_view line = trim(raw);
        // Comments are recognised only at the start of a line, so a trailing "// ..." or "; ..."
        // stays part of the value.
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // A lone "[" fails too, because its last character is also "[".
            if (line.back() != ']')
                throw IniError("Line " + std::to_string(number) + ": unclosed section name");
            // The name is trimmed inside the brackets, so "[ General ]" gives "General".
            ini.sections_.push_back({std::string(trim(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        const std::size_t equal = line.find('=');
        if (equal == std::string_view::npos)
            throw IniError("Line " + std::to_string(number) + ": neither a section nor key=value");
        if (ini.sections_.empty())
            throw IniError("Line " + std::to_string(number) + ": key=value before any section");
        const std::string key(trim(line.substr(0, equal)));
        if (key.empty())
            throw IniError("Line " + std::to_string(number) + ": empty key");
        auto& items = ini.sections_.back().items;
        const auto same = std::find_if(items.begin(), items.end(), [&](const auto& item) {
            return same_ignoring_case(item.first, key);
        });
        std::string value(trim(line.substr(equal + 1)));
        // A key given twice keeps its first place and its last value.
        if (same != items.end())
            same->second = std::move(value);
        else
            items.emplace_back(key, std::move(value));
    }
    return ini;
}

IniFile IniFile::read(const std::filesystem::path& path) {
    // Binary mode leaves line endings untouched; parse's trim removes any CR.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw selkora::IoError("No such calibration file: " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        throw selkora::IoError("Unable to read " + path.string());
    return parse(text.str());
}

const IniSection* IniFile::section(std::string_view name) const {
    // A repeated section name is kept as a separate section, and only the first one is ever
    // returned.
    for (const auto& section : sections_)
        if (section.name == name)
            return &section;
    return nullptr;
}

} // namespace hydroscat
