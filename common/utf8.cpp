/*
 * Repairs byte strings into valid UTF-8. A fast path copies the leading ASCII run. After that,
 * each non-ASCII lead byte goes to sequence_length, which either confirms a whole well-formed
 * sequence or reports how many bytes make up the invalid part, and that part is replaced by one
 * U+FFFD. is_valid_utf8 reuses the repair and compares the result with its input.
 */
#include "common/utf8.h"

#include <algorithm>

namespace selkora {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the valid sequence starting at bytes[i], or the length of the maximal invalid
// subpart as a negative number.
int sequence_length(std::string_view bytes, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = at(i);
    int need;
    // low and high bound only the first continuation byte. E0, ED, F0 and F4 narrow that bound to
    // shut out overlong forms, surrogates and code points above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else {
        // Bytes 80 to C1 and F5 to FF are never a lead byte, so that single byte is replaced.
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        // A sequence cut off by the end, or an out-of-range byte at position k, makes the first k
        // bytes the invalid subpart. The offending byte is then read again as a new start: E2 82
        // 41 gives -2, so one U+FFFD and then "A".
        if (i + k >= bytes.size())
            return -k;
        const unsigned char b = at(i + k);
        const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            return -k;
    }
    return need + 1;
}

} // namespace

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    append_valid_utf8(out, bytes);
    return out;
}

void append_valid_utf8(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    out.append(bytes.substr(0, i));
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            out += bytes[i++];
            continue;
        }
        const int n = sequence_length(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append(REPLACEMENT);
            i += static_cast<std::size_t>(-n);
        }
    }
}

bool is_valid_utf8(std::string_view bytes) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Repair changes exactly the invalid sequences, so valid text comes back unchanged.
    return ascii || to_valid_utf8(bytes) == bytes;
}

} // namespace selkora
