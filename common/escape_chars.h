#pragma once
// The pieces of backslash escapes that every reader of escaped text shares.

namespace selkora {

// 0 to 15 for a hexadecimal digit, -1 for any other character.
constexpr int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character a one-letter escape stands for (\a \b \f \n \r \t \v \\ \' \"), or 0 when the
// letter is not one.
constexpr char simple_escape(char letter) {
    switch (letter) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '\\':
    case '\'':
    case '"':
        return letter;
    default:
        return 0;
    }
}

} // namespace selkora
