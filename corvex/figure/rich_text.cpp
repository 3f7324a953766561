/*
 * Handles the small HTML subset used in figure texts. plain_text reduces markup to text with line
 * breaks, entities decoded and superscript characters where it can. safe_html rebuilds only listed
 * tags, plus a span style that passes a character and keyword check, and escapes everything else.
 * escape_html escapes every markup character. read_tag and read_entity are the shared tokenizers:
 * each returns nothing when the text at a position is not a complete tag or entity, and callers
 * then treat that character as literal text.
 */
#include "corvex/figure/rich_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

namespace corvex::figure {
namespace {

// The only tag names safe_html passes through. Tags are rebuilt from their names, so any attribute
// other than a span's style is dropped.
constexpr std::array<std::string_view, 8> ALLOWED = {"b",  "i",   "em",  "strong",
                                                     "br", "sub", "sup", "span"};

struct Tag {
    bool closing = false;
    std::string name; // lower case
    std::optional<std::string> style;
    // Counts from '<' through '>' inclusive, so callers can skip the whole tag.
    std::size_t length = 0;
};

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The tag starting at s[i] == '<', or nothing when the text there is no tag.
std::optional<Tag> read_tag(std::string_view s, std::size_t i) {
    Tag tag;
    std::size_t p = i + 1;
    if (p < s.size() && s[p] == '/') {
        tag.closing = true;
        ++p;
    }
    const std::size_t name_start = p;
    // A name is letters only, so "<1" or "< b>" is not a tag and stays as text.
    while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p])))
        ++p;
    if (p == name_start)
        return std::nullopt;
    tag.name = lower(s.substr(name_start, p - name_start));
    // Another '<' before the closing '>' rejects the tag, so "<b <i>" is not read as one tag.
    while (p < s.size() && s[p] != '>') {
        if (s[p] == '<')
            return std::nullopt;
        // Whitespace and '/' between attributes are skipped, which also accepts forms such as
        // "<br/>".
        if (is_space(s[p]) || s[p] == '/') {
            ++p;
            continue;
        }
        const std::size_t attr_start = p;
        while (p < s.size() && s[p] != '=' && s[p] != '>' && !is_space(s[p]) && s[p] != '<')
            ++p;
        const std::string attr = lower(s.substr(attr_start, p - attr_start));
        if (p < s.size() && s[p] == '=') {
            ++p;
            if (p >= s.size())
                return std::nullopt;
            std::string value;
            // A quoted value may hold spaces and '>' and runs to the matching quote; an
            // unterminated quote rejects the tag.
            if (s[p] == '"' || s[p] == '\'') {
                const auto close = s.find(s[p], p + 1);
                if (close == std::string_view::npos)
                    return std::nullopt;
                value = std::string(s.substr(p + 1, close - p - 1));
                p = close + 1;
            } else {
                while (p < s.size() && !is_space(s[p]) && s[p] != '>')
                    value += s[p++];
            }
            // A value containing '<' rejects the tag. Only the style attribute is kept, and a
            // later style overwrites an earlier one.
            if (value.find('<') != std::string::npos)
                return std::nullopt;
            if (attr == "style")
                tag.style = value;
        }
    }
    // Reaching the end without a '>' means the tag is incomplete.
    if (p >= s.size())
        return std::nullopt;
    tag.length = p + 1 - i;
    return tag;
}

void append_utf8(std::string& out, unsigned cp) {
    // Zero, values above U+10FFFF and surrogates become U+FFFD, so entities such as "&#0;" never
    // yield invalid UTF-8. For example, 0xA0 is below 0x800 and becomes the two bytes C2 A0.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The entity starting at s[i] == '&': its code point and length.
std::optional<std::pair<unsigned, std::size_t>> read_entity(std::string_view s, std::size_t i) {
    const auto semi = s.find(';', i);
    // The ';' must lie within 10 characters of the '&', so a stray '&' does not scan far; for
    // "&amp;", semi - i is 4.
    if (semi == std::string_view::npos || semi - i > 10)
        return std::nullopt;
    const std::string_view body = s.substr(i + 1, semi - i - 1);
    const std::size_t length = semi + 1 - i;
    static constexpr std::pair<std::string_view, unsigned> NAMED[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    for (const auto& [name, cp] : NAMED)
        if (body == name)
            return std::pair{cp, length};
    if (body.size() < 2 || body[0] != '#')
        return std::nullopt;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    unsigned cp = 0;
    // from_chars accepts no sign, the ptr check rejects trailing text such as "&#12a;", and
    // out-of-range values fail through ec. For example, "&#x41;" gives 65 with length 6, while
    // "&#x;" has no digits and is rejected.
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
        return std::nullopt;
    return std::pair{cp, length};
}

// The superscript form of every character of `text`, or nothing when one has none.
std::optional<std::string> superscript(std::string_view text) {
    static constexpr std::pair<char, std::string_view> SUP[] = {
        {'0', "⁰"}, {'1', "¹"}, {'2', "²"}, {'3', "³"}, {'4', "⁴"}, {'5', "⁵"},
        {'6', "⁶"}, {'7', "⁷"}, {'8', "⁸"}, {'9', "⁹"}, {'+', "⁺"}, {'-', "⁻"},
        {'=', "⁼"}, {'(', "⁽"}, {')', "⁾"}, {'n', "ⁿ"}, {'i', "ⁱ"}};
    std::string out;
    // Every character needs a form: "2" gives "²", but "2a" returns nothing so the caller keeps
    // the plain text. Empty input also returns nothing.
    for (char c : text) {
        const auto it = std::find_if(std::begin(SUP), std::end(SUP),
                                     [c](const auto& entry) { return entry.first == c; });
        if (it == std::end(SUP))
            return std::nullopt;
        out += it->second;
    }
    if (out.empty())
        return std::nullopt;
    return out;
}

// Allows only letters, digits and " :;#%.,()-", then rejects "url" and "expression" in any case.
// Quotes, slashes and backslashes fail the first check.
bool safe_style(std::string_view style) {
    for (char c : style)
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view(" :;#%.,()-").find(c) == std::string_view::npos)
            return false;
    const std::string l = lower(style);
    return l.find("url") == std::string::npos && l.find("expression") == std::string::npos;
}

} // namespace

std::string plain_text(std::string_view html) {
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            if (const auto tag = read_tag(html, i)) {
                i += tag->length;
                if (tag->name == "br") {
                    out += '\n';
                } else if (tag->name == "sup" && !tag->closing) {
                    const auto end = lower(html.substr(i)).find("</sup>");
                    const std::size_t stop = end == std::string::npos ? html.size() : i + end;
                    const std::string inner = plain_text(html.substr(i, stop - i));
                    out += superscript(inner).value_or(inner);
                    // 6 is the length of "</sup>".
                    i = end == std::string::npos ? html.size() : stop + 6;
                }
                continue;
            }
        } else if (html[i] == '&') {
            if (const auto entity = read_entity(html, i)) {
                append_utf8(out, entity->first);
                i += entity->second;
                continue;
            }
        }
        // A '<' or '&' that does not start a tag or an entity is copied literally.
        out += html[i++];
    }
    return out;
}

std::string safe_html(std::string_view html) {
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (c == '<') {
            const auto tag = read_tag(html, i);
            // Tags that fail to parse or are not listed fall through, and their '<' is escaped, so
            // the rest shows as literal characters.
            if (tag && std::find(ALLOWED.begin(), ALLOWED.end(), tag->name) != ALLOWED.end()) {
                out += tag->closing ? "</" : "<";
                out += tag->name;
                // The style is written between double quotes, and safe_style admits no quote
                // characters, so it cannot end the attribute.
                if (!tag->closing && tag->name == "span" && tag->style && safe_style(*tag->style))
                    out += " style=\"" + *tag->style + "\"";
                out += '>';
                i += tag->length;
                continue;
            }
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            // An '&' that begins a well-formed entity is kept so the entity still renders; any
            // other is escaped.
            out += read_entity(html, i) ? "&" : "&amp;";
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

// Both quote kinds are escaped as well, so the result also fits inside quoted attribute values.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace corvex::figure
