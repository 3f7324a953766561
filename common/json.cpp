/*
 * Converts between JSON text and Value. Parsing goes through nlohmann's ordered_json, and
 * from_json walks the resulting tree recursively into Value, turning tagged objects into Bytes
 * when asked. Writing is done by hand, with a visitor over the Value variant appending to one
 * string. Parse errors are rewritten into plain words by matching phrases in the library's message
 * text. Output escapes every byte from 0x80 up, so the written text is ASCII.
 */
#include "common/json.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace selkora {
namespace {

using Json = nlohmann::ordered_json;

Value from_json(const Json& j, bool decode_byte_strings);

Value byte_string_from(const Json& j) {
    // Called only after "__bytes__" is known to be present, so at() cannot miss.
    const auto& encoding = j.at("__bytes__");
    const auto content = j.find("content");
    if (!encoding.is_string() || encoding.get<std::string>() != "ascii" || content == j.end() ||
        !content->is_string())
        throw ValueError("Unsupported byte string in JSON: " + j.dump());
    const auto text = content->get<std::string>();
    for (unsigned char c : text)
        if (c > 0x7F)
            throw ValueError("Byte string is not ASCII: " + j.dump());
    return Bytes{text};
}

Value from_json(const Json& j, bool decode_byte_strings) {
    switch (j.type()) {
    case Json::value_t::null:
        return Value();
    case Json::value_t::boolean:
        return Value(j.get<bool>());
    case Json::value_t::number_integer:
        return Value(j.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return Value(static_cast<std::int64_t>(j.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return Value(j.get<double>());
    case Json::value_t::string:
        return Value(j.get<std::string>());
    case Json::value_t::array: {
        List list;
        list.reserve(j.size());
        for (const auto& element : j)
            list.push_back(from_json(element, decode_byte_strings));
        return Value(std::move(list));
    }
    case Json::value_t::object: {
        // With decoding off, such an object stays an ordinary Map.
        if (decode_byte_strings && j.contains("__bytes__"))
            return byte_string_from(j);
        Map map;
        for (const auto& [key, element] : j.items())
            map[key] = from_json(element, decode_byte_strings);
        return Value(std::move(map));
    }
    default:
        throw ValueError("Unsupported JSON value");
    }
}

void append_escaped_unit(std::string& out, unsigned unit) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", unit);
    out += buf;
}

// Decodes one UTF-8 sequence at text[i]; returns the code point and advances i. Invalid
// sequences yield U+FFFD for one byte.
unsigned next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned c = byte(i);
    // The lead byte sets the number of continuation bytes: F0 to F7 three, E0 to EF two, C0 to DF
    // one; stray continuation bytes, F8 and above, and a sequence cut off by the end of the text
    // are invalid.
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes.
    unsigned cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned b = byte(i + k);
        // Only the lead byte is consumed, so the bytes after it are examined again.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

void append_string(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
            // clang-format off
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            // clang-format on
            default:
                if (c < 0x20)
                    append_escaped_unit(out, c);
                else
                    out += static_cast<char>(c);
            }
            continue;
        }
        const unsigned cp = next_code_point(text, i);
        if (cp >= 0x10000) {
            const unsigned v = cp - 0x10000;
            append_escaped_unit(out, 0xD800 + (v >> 10));
            append_escaped_unit(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_escaped_unit(out, cp);
        }
    }
    out += '"';
}

void append_value(std::string& out, const Value& value) {
    struct Writer {
        std::string& out;
        void operator()(std::monostate) const { out += "null"; }
        void operator()(bool b) const { out += b ? "true" : "false"; }
        void operator()(std::int64_t i) const { out += std::to_string(i); }
        void operator()(double d) const {
            const std::string text = format_double(d);
            // Non-finite doubles are written as the bare tokens NaN, Infinity and -Infinity.
            out += text == "nan"    ? "NaN"
                   : text == "inf"  ? "Infinity"
                   : text == "-inf" ? "-Infinity"
                                    : text;
        }
        void operator()(const std::string& s) const { append_string(out, s); }
        void operator()(const Bytes& b) const {
            // The same shape that byte_string_from reads back.
            out += "{\"__bytes__\": \"ascii\", \"content\": ";
            append_string(out, b.data);
            out += '}';
        }
        void operator()(const List& l) const {
            out += '[';
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (i)
                    out += ", ";
                append_value(out, l[i]);
            }
            out += ']';
        }
        void operator()(const Map& m) const {
            out += '{';
            bool first = true;
            for (const auto& [key, element] : m) {
                if (!first)
                    out += ", ";
                first = false;
                append_string(out, key);
                out += ": ";
                append_value(out, element);
            }
            out += '}';
        }
    };
    std::visit(Writer{out}, value.variant());
}

// The parser's reason in the words of someone who edits the file: "line 1, column 18: expected
// a name in double quotes", never its exception text.
std::string plain_reason(const Json::parse_error& error, std::string_view text) {
    // Blank or whitespace-only text gets its own message, whatever the parser reported.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return "the file is empty";
    const std::string what = error.what();
    std::string where;
    if (const auto at = what.find("at line "); at != std::string::npos)
        where = what.substr(at + 3, what.find(':', at) - at - 3) + ": ";
    else
        where = "at byte " + std::to_string(error.byte) + ": ";
    static const std::pair<const char*, const char*> EXPECTED[] = {
        {"; expected string literal", "expected a name in double quotes"},
        {"; expected ':'", "expected ':' after the name"},
        {"; expected '}'", "expected ',' or '}'"},
        {"; expected ']'", "expected ',' or ']'"},
        {"; expected end of input", "unexpected text after the end"},
        {"; expected '[', '{', or a literal", "expected a value"},
    };
    // Checked before the expected phrases, so truncation wins over any of them in the same
    // message.
    if (what.find("unexpected end of input") != std::string::npos ||
        what.find("last read: ''") != std::string::npos)
        return where + "the file ends too early";
    if (const auto reason = what.find("invalid string: "); reason != std::string::npos) {
        const auto end = what.find("; last read", reason);
        // 16 is the length of "invalid string: "; without "; last read", the rest of the message
        // is kept.
        return where + "a text in double quotes is broken: " +
               what.substr(reason + 16, end == std::string::npos ? end : end - reason - 16);
    }
    // The first matching phrase wins.
    for (const auto& [parser_words, plain] : EXPECTED)
        if (what.find(parser_words) != std::string::npos)
            return where + plain;
    if (what.find("invalid number") != std::string::npos)
        return where + "a number is malformed";
    return where + "not JSON";
}

} // namespace

Value parse_json(std::string_view text, bool decode_byte_strings) {
    Json j;
    try {
        j = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        throw ValueError(plain_reason(e, text));
    } catch (const Json::exception& e) {
        throw ValueError(e.what());
    }
    // Conversion runs outside the try, so its ValueErrors pass through unchanged.
    return from_json(j, decode_byte_strings);
}

std::string write_json(const Value& value) {
    std::string out;
    append_value(out, value);
    return out;
}

} // namespace selkora
