/*
 * Builds the bytes of one frame from raw values, for a given definition. encode_frame picks a text
 * frame, which joins each value's text with the definition's separators, or a fixed frame. A fixed
 * frame starts from the header padded to its declared length and packs each layout element in turn
 * through pack. pack turns each value into a number or text with as_number and as_text, and writes
 * numbers big-endian. A checksum byte is filled in only after every element is written, because
 * the sum is taken over the finished frame.
 */
#include "codecs/meridane/frame_encoder.h"

#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace meridane {
namespace {

// Writes the low `size` bytes of `bits`, most significant first. For example, bits 0x0102 with
// size 3 gives 00 01 02. The test `i-- > 0` counts from size-1 down to 0 without wrapping below
// zero.
void append_big_endian(std::string& out, std::uint64_t bits, std::size_t size) {
    for (std::size_t i = size; i-- > 0;)
        out += static_cast<char>(bits >> (8 * i) & 0xFF);
}

// A value that raw_number cannot give as a number packs as 0.
double as_number(const RawValue& value) {
    if (const auto number = raw_number(value))
        return *number;
    return 0;
}

// Integers are written in decimal and doubles with 6 decimals, so 1.5 gives "1.500000". Any value
// that is neither text nor an integer is read as a double.
std::string as_text(const RawValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", std::get<double>(value));
    return text;
}

void pack(std::string& out, const LayoutElement& element, const RawValue& value) {
    switch (element.kind) {
    // The value is narrowed to float first, and the float's bit pattern is then written in 4
    // bytes.
    case ElementKind::Float32:
        append_big_endian(out, std::bit_cast<std::uint32_t>(static_cast<float>(as_number(value))),
                          4);
        return;
    case ElementKind::Float64:
        append_big_endian(out, std::bit_cast<std::uint64_t>(as_number(value)), 8);
        return;
    case ElementKind::Bytes: {
        std::string text = as_text(value);
        text.resize(element.size, ' ');
        out += text;
        return;
    }
    // Every other kind is rounded to the nearest integer, with halves going away from zero, and
    // written in element.size bytes. A negative value keeps its two's-complement low bytes, so -1
    // in 2 bytes gives FF FF.
    default:
        append_big_endian(out, static_cast<std::uint64_t>(std::llround(as_number(value))),
                          element.size);
        return;
    }
}

std::string fixed_frame(const Parser& parser, const std::vector<RawValue>& values,
                        bool spoil_check_sum) {
    std::string frame = parser.frame_header;
    // The header is padded with blanks or cut to frame_header_length; a negative length leaves no
    // header bytes at all.
    frame.resize(static_cast<std::size_t>(std::max(parser.frame_header_length, 0)), ' ');
    std::optional<std::size_t> check_sum;
    for (std::size_t i = 0; i < parser.frame_fmt.elements.size(); ++i) {
        const LayoutElement& element = parser.frame_fmt.elements[i];
        const std::size_t start = frame.size();
        // A terminator element takes the definition's terminator bytes, padded with NUL or cut to
        // the element size. Its value is ignored, but it still uses up value index i.
        if (parser.key[i] == "CRLF_TERMINATOR" || parser.type[i] == "TERMINATOR") {
            std::string terminator = parser.frame_terminator_bytes;
            terminator.resize(element.size, '\0');
            frame += terminator;
            continue;
        }
        // Records the last byte of the checksum element. The element is still packed from its
        // value so that the frame has its full length before the sum is computed.
        if (parser.key[i] == "CHECK_SUM")
            check_sum = start + element.size - 1;
        // A field without a value packs as integer 0.
        pack(frame, element, i < values.size() ? values[i] : RawValue{std::int64_t{0}});
    }
    if (check_sum) {
        // The sum runs over the whole frame, with -3 used when the definition gives no index. A
        // spoiled sum is one more, so 255 becomes 0.
        const std::uint8_t sum =
            Instrument::compute_check_sum(frame, parser.check_sum_index.value_or(-3));
        frame[*check_sum] = static_cast<char>(spoil_check_sum ? sum + 1 : sum);
    }
    return frame;
}

std::string text_frame(const Parser& parser, const std::vector<RawValue>& values) {
    // The last key is the terminator and has no value. Separator 0 follows the header and
    // separator i+1 follows field i. For example, 3 keys give 2 fields and need 3 separators:
    // header s0 v0 s1 v1 s2.
    const std::size_t fields = parser.key.empty() ? 0 : parser.key.size() - 1;
    if (parser.field_separator.size() < fields + 1)
        throw ParserError("Definition " + parser.frame_header + " lacks separators");
    std::string frame = parser.frame_header + parser.field_separator[0];
    for (std::size_t i = 0; i < fields; ++i)
        frame += (i < values.size() ? as_text(values[i]) : std::string()) +
                 parser.field_separator[i + 1];
    return frame;
}

} // namespace

std::string encode_frame(const Parser& parser, const std::vector<RawValue>& values,
                         bool spoil_check_sum) {
    return parser.variable_frame_length ? text_frame(parser, values)
                                        : fixed_frame(parser, values, spoil_check_sum);
}

} // namespace meridane
