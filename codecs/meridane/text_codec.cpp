/*
 * Turns backslash escapes in a token into bytes in one left-to-right pass.
 */
#include "codecs/meridane/text_codec.h"

#include "common/escape_chars.h"

namespace meridane {

using selkora::simple_escape;

std::string resolve_escapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end is copied as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (const char c = simple_escape(next)) {
            out += c;
            ++i;
        } else if (next >= '0' && next <= '7') {
            int value = 0;
            std::size_t j = i + 1;
            // At most three octal digits are read. Example: "\101" gives 65; "\777" gives 511,
            // which is masked to 255.
            for (; j < text.size() && j < i + 4 && text[j] >= '0' && text[j] <= '7'; ++j)
                value = value * 8 + (text[j] - '0');
            out += static_cast<char>(value & 0xFF);
            i = j - 1;
        } else if (next == 'x' && i + 3 < text.size() &&
                   selkora::hex_digit_value(text[i + 2]) >= 0 &&
                   selkora::hex_digit_value(text[i + 3]) >= 0) {
            out += static_cast<char>(selkora::hex_digit_value(text[i + 2]) * 16 +
                                     selkora::hex_digit_value(text[i + 3]));
            i += 3;
        } else {
            // An unknown escape keeps its backslash, and the next character is copied on the next
            // pass of the loop.
            out += '\\';
        }
    }
    return out;
}

} // namespace meridane
