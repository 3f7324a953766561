/*
 * Renders raw bytes as text for logs, either as a quoted literal with escapes or as upper-case
 * hexadecimal.
 */
#include "common/bytes_text.h"

#include <cstdio>

namespace selkora {

std::string bytes_repr(std::string_view bytes) {
    std::string text = "b'";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        // Backslash and quote are escaped so the literal stays unambiguous. Other bytes outside
        // 0x20 to 0x7E become \x and two lower-case hex digits, so 0x7F gives \x7f.
        case '\\': text += "\\\\"; break;
        case '\'': text += "\\'"; break;
        case '\r': text += "\\r"; break;
        case '\n': text += "\\n"; break;
        case '\t': text += "\\t"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                text += hex;
            }
        }
    }
    return text + "'";
}

std::string hex_upper(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // High nibble first: 0xA5 gives "A5".
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

} // namespace selkora
