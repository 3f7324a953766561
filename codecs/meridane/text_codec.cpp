#include "codecs/meridane/text_codec.h"

#include <algorithm>
#include <cstdint>

namespace meridane {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it is not one.
std::size_t valid_sequence_length(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char simple_escape(char c) {
    switch (c) {
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'v':
        return '\v';
    case '\\':
    case '\'':
    case '"':
        return c;
    default:
        return 0;
    }
}

} // namespace

std::string decode_utf8_replace(std::string_view bytes) {
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<std::uint8_t>(c) < 0x80; }))
        return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() + 8);
    while (!bytes.empty()) {
        const std::size_t n = valid_sequence_length(bytes);
        if (n == 0) {
            text += REPLACEMENT;
            bytes.remove_prefix(1);
        } else {
            text.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return text;
}

std::string resolve_escapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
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
            for (; j < text.size() && j < i + 4 && text[j] >= '0' && text[j] <= '7'; ++j)
                value = value * 8 + (text[j] - '0');
            out += static_cast<char>(value & 0xFF);
            i = j - 1;
        } else if (next == 'x' && i + 3 < text.size() && hex_value(text[i + 2]) >= 0 &&
                   hex_value(text[i + 3]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
            i += 3;
        } else {
            out += '\\';
        }
    }
    return out;
}

} // namespace meridane
