/*
 * Converts between a setup field's text and the value stored under its key, in both directions,
 * with the key choosing the conversion. Line edits give byte strings for terminator and separator,
 * lists for variable keys, and text otherwise. Plain-text edits give lists of texts, and combo
 * boxes give booleans, numbers or text. The *_text functions show stored values again, joining
 * lists with commas and turning bytes back into escapes.
 */
#include "app/setup/field_values.h"

#include "app/setup/text_escapes.h"
#include "common/errors.h"
#include "common/number_text.h"

#include <array>
#include <cctype>

namespace selkora {
namespace {

constexpr std::string_view BLANKS = " \t\r\n\f\v";

bool is_byte_string_key(std::string_view key) {
    return key == "terminator" || key == "separator";
}

// Splits at every comma and strips each part. Empty parts are kept, so "a, ,b" gives ["a", "",
// "b"], and text without a comma gives one item.
std::vector<std::string> split_stripped(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(strip(text.substr(start, comma - start)));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

Value variable_list(const std::string& key, std::string_view text) {
    List list;
    // Any key containing "variable_columns", not only one equal to it, gets integers. For example,
    // "3, x" throws a ValueError naming 'x'.
    const bool columns = key.find("variable_columns") != std::string::npos;
    for (auto& part : split_stripped(text)) {
        if (!columns) {
            list.emplace_back(std::move(part));
            continue;
        }
        const auto column = parse_int(part);
        if (!column)
            throw ValueError("invalid literal for int() with base 10: '" + part + "'");
        list.emplace_back(*column);
    }
    return list;
}

// The separator goes only between items, so an empty list gives empty text.
std::string joined(const List& list, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i)
            out += separator;
        out += list[i].to_text();
    }
    return out;
}

} // namespace

// All-blank text gives empty text; otherwise the result runs from the first non-blank to the last,
// so "  a b \n" gives "a b".
std::string strip(std::string_view text) {
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(BLANKS) - first + 1));
}

// Each underscore becomes a space that starts a new word. Word starts are upper-cased and all
// other letters lower-cased, so "LOG_path" reads "Log Path".
std::string display_name(std::string_view key) {
    std::string name(key);
    bool word_start = true;
    for (char& c : name) {
        if (c == '_')
            c = ' ';
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
        word_start = c == ' ';
    }
    return name;
}

Value line_edit_value(const std::string& key, std::string_view text) {
    // Byte-string keys are checked first, so "terminator" never becomes a list.
    if (is_byte_string_key(key))
        return Bytes{bytes_from_escapes(text)};
    // Any key containing "variable_" anywhere, such as "my_variable_names", is split into a list.
    if (key.find("variable_") != std::string::npos)
        return variable_list(key, text);
    return std::string(text);
}

Value text_edit_value(std::string_view text) {
    List list;
    for (auto& part : split_stripped(text))
        list.emplace_back(std::move(part));
    return list;
}

Value combo_box_value(const std::string& key, const std::string& text) {
    // These keys are checked before any conversion, so a model named "1" stays text.
    static constexpr std::array<std::string_view, 6> TEXT_KEYS = {
        "interface", "model", "relay0_mode", "relay1_mode", "relay2_mode", "relay3_mode"};
    for (const auto text_key : TEXT_KEYS)
        if (key == text_key)
            return text;
    // On and off are tried before numbers, and integers before doubles, so text that parses as
    // both is stored as an integer.
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    if (const auto n = parse_int(text))
        return *n;
    if (const auto d = parse_double(text))
        return *d;
    return text;
}

std::string line_edit_text(const std::string& key, const Value& value) {
    if (value.is_bytes())
        return escapes_from_bytes(value.as_bytes().data);
    // Hand-written entries may hold a terminator as text; it is shown the same way.
    if (value.is_text() && is_byte_string_key(key))
        return escapes_from_bytes(value.as_text());
    if (value.is_list())
        return joined(value.as_list(), ", ");
    // Booleans show as "1" and "0", not as true and false.
    if (value.is_bool())
        return value.as_bool() ? "1" : "0";
    return value.to_text();
}

std::string text_edit_text(const Value& value) {
    // Lists show one item per line, with a comma ending every line but the last. text_edit_value
    // splits at those commas and strips the line breaks, so the items come back the same.
    return value.is_list() ? joined(value.as_list(), ",\n") : value.to_text();
}

} // namespace selkora
