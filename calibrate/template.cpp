/*
 * Parses a template into pieces, each a literal text followed by an index into a list of distinct
 * placeholder names. Filling a template looks each name up among the given values, so parsing
 * happens once and filling as often as needed. TemplateFolder reads a file on first request,
 * parses it and keeps the result in a map by file name.
 */
#include "calibrate/template.h"

#include "common/errors.h"
#include "common/program_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace calibration {
namespace {

bool starts_name(char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool continues_name(char c) {
    return starts_name(c) || (c >= '0' && c <= '9');
}

std::string invalid_placeholder(std::string_view text, std::size_t at, const std::string& name) {
    const std::string_view before = text.substr(0, at);
    const std::size_t line =
        static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
    return "Invalid placeholder in template " + name + ", line " + std::to_string(line + 1) +
           ", col " + std::to_string(column);
}

} // namespace

Template::Template(std::string_view text, std::string name) : name_(std::move(name)) {
    std::string literal;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t dollar = text.find('$', i);
        if (dollar == std::string_view::npos) {
            literal.append(text.substr(i));
            break;
        }
        literal.append(text.substr(i, dollar - i));
        // "$$" is tested first, so it always yields a literal '$' and never starts a placeholder.
        if (dollar + 1 < text.size() && text[dollar + 1] == '$') {
            literal.push_back('$');
            i = dollar + 2;
            continue;
        }
        const bool braced = dollar + 1 < text.size() && text[dollar + 1] == '{';
        const std::size_t first = dollar + (braced ? 2 : 1);
        std::size_t last = first;
        // The scan stops at the first character that cannot continue a name. If the first
        // character cannot start one, last stays at first and the '$' is rejected. So "$1", "${}"
        // and an unclosed "${a" all throw.
        if (last < text.size() && starts_name(text[last]))
            while (++last < text.size() && continues_name(text[last])) {
            }
        if (last == first || (braced && (last >= text.size() || text[last] != '}')))
            throw selkora::ValueError(invalid_placeholder(text, dollar, name_));
        const std::string placeholder(text.substr(first, last - first));
        // A linear search keeps placeholders_ distinct and in order of first appearance; repeated
        // names share one index.
        auto known = std::find(placeholders_.begin(), placeholders_.end(), placeholder);
        if (known == placeholders_.end())
            known = placeholders_.insert(placeholders_.end(), placeholder);
        pieces_.push_back(
            {std::move(literal), static_cast<std::size_t>(known - placeholders_.begin())});
        literal.clear();
        // The braced form also steps past its closing '}'.
        i = last + (braced ? 1 : 0);
    }
    // The last piece holds the trailing literal, possibly empty, with no placeholder, so pieces_
    // is never empty, even for empty text.
    pieces_.push_back({std::move(literal), NO_PLACEHOLDER});
}

void Template::substitute_to(std::string& out, std::span<const TemplateValue> values) const {
    for (const Piece& piece : pieces_) {
        out.append(piece.literal);
        if (piece.placeholder == NO_PLACEHOLDER)
            continue;
        const std::string& wanted = placeholders_[piece.placeholder];
        // Each placeholder is searched linearly among the values. The first value with that name
        // wins, and values for names the template lacks are ignored.
        const auto value = std::find_if(values.begin(), values.end(),
                                        [&](const TemplateValue& v) { return v.name == wanted; });
        if (value == values.end())
            throw selkora::ValueError("No value for placeholder '" + wanted + "' in template " +
                                      name_);
        out.append(value->text);
    }
}

std::string Template::substitute(std::span<const TemplateValue> values) const {
    std::string out;
    substitute_to(out, values);
    return out;
}

std::filesystem::path templates_directory() {
    return selkora::resources_directory() / "templates";
}

TemplateFolder::TemplateFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

const Template& TemplateFolder::get(const std::string& name) {
    // A cached template is returned without reading the file again. A file that fails to parse is
    // never stored, so a later call reads it again.
    if (const auto known = templates_.find(name); known != templates_.end())
        return known->second;
    const std::filesystem::path path = folder_ / name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw selkora::IoError("Unable to read template " + path.string() + ": " +
                               std::strerror(errno));
    // Read in binary mode, so CR LF line ends stay in the template text as they are.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // std::map never moves its elements on later inserts, so the returned reference stays valid
    // while the folder lives.
    return templates_.emplace(name, Template(text, name)).first->second;
}

} // namespace calibration
