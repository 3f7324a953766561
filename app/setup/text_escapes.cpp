/*
 * Converts between typed text with backslash escapes and the ASCII bytes it spells.
 * bytes_from_escapes copies plain characters and hands the character after each backslash to
 * append_escape. That function picks a simple escape, an octal or hex reader, or keeps an unknown
 * escape as typed, and every raw character and decoded code is checked to be below 0x80.
 * escapes_from_bytes goes the other way, one byte at a time.
 */
#include "app/setup/text_escapes.h"

#include "common/errors.h"
#include "common/escape_chars.h"

namespace selkora {
namespace {

constexpr unsigned ASCII_END = 0x80;

char ascii_or_throw(unsigned long code, std::size_t position) {
    if (code >= ASCII_END)
        throw ValueError("character outside ASCII at position " + std::to_string(position));
    return static_cast<char>(code);
}

// Exactly `digits` hexadecimal digits after the escape letter at `i`; advances `i` past them.
char read_hex_escape(std::string_view text, std::size_t& i, int digits) {
    // `i` is on the escape letter, so `start` is the backslash's position for both error messages,
    // and the letter itself is text[start + 1].
    const std::size_t start = i - 1;
    unsigned long code = 0;
    for (int k = 0; k < digits; ++k) {
        // A position past the end counts as a non-digit, so "\x4" at the end of the text throws a
        // truncated error instead of reading beyond it.
        const int d = i + 1 < text.size() ? hex_digit_value(text[i + 1]) : -1;
        if (d < 0)
            throw ValueError("truncated \\" + std::string(1, text[start + 1]) +
                             " escape at position " + std::to_string(start));
        code = code * 16 + static_cast<unsigned long>(d);
        ++i;
    }
    return ascii_or_throw(code, start);
}

// One to three octal digits starting at `i`; leaves `i` on the last one.
char read_octal_escape(std::string_view text, std::size_t& i) {
    const std::size_t start = i - 1;
    unsigned long code = static_cast<unsigned long>(text[i] - '0');
    // Reading stops after three digits or at the first non-octal character. \101 gives 65 ('A'),
    // \18 gives byte 1 followed by a literal '8', and \200 (128) throws.
    for (int k = 1; k < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k)
        code = code * 8 + static_cast<unsigned long>(text[++i] - '0');
    return ascii_or_throw(code, start);
}

// The escape whose letter is at `i` (just after the backslash) appended to `out`.
void append_escape(std::string_view text, std::size_t& i, std::string& out) {
    const char letter = text[i];
    // A non-ASCII escape letter always throws here; for letters below 0x80 no check is needed.
    if (static_cast<unsigned char>(letter) >= ASCII_END)
        ascii_or_throw(static_cast<unsigned char>(letter), i);
    if (const char c = simple_escape(letter))
        out += c;
    else if (letter >= '0' && letter <= '7')
        out += read_octal_escape(text, i);
    else if (letter == 'x')
        out += read_hex_escape(text, i, 2);
    else if (letter == 'u')
        out += read_hex_escape(text, i, 4);
    else if (letter == 'U')
        out += read_hex_escape(text, i, 8);
    else if (letter == 'N')
        throw ValueError("named escapes are not supported (position " + std::to_string(i - 1) +
                         ")");
    else if (letter != '\n') // a backslash before a line break joins the lines
        out.append({'\\', letter});
}

} // namespace

std::string bytes_from_escapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= ASCII_END)
            ascii_or_throw(static_cast<unsigned char>(c), i);
        if (c != '\\') {
            out += c;
            continue;
        }
        // The pre-increment moves onto the escape letter, so a lone backslash as the last
        // character has no letter and throws.
        if (++i == text.size())
            throw ValueError("\\ at end of string");
        append_escape(text, i, out);
    }
    return out;
}

std::string escapes_from_bytes(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool edge_blank = b == ' ' && (i == 0 || i + 1 == bytes.size());
        if (b == '\\')
            out += "\\\\";
        else if (b == '\t')
            out += "\\t";
        else if (b == '\n')
            out += "\\n";
        else if (b == '\r')
            out += "\\r";
        else if (b < 0x20 || b >= 0x7f || edge_blank)
            out.append({'\\', 'x', HEX[b >> 4], HEX[b & 0xf]});
        else
            out += static_cast<char>(b);
    }
    return out;
}

} // namespace selkora
