// Decoding frames into raw values, and the frame checksum.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"
#include "codecs/meridane/text_codec.h"
#include "common/utf8.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>
#include <type_traits>

namespace meridane {
namespace {

// Bytes are gathered most significant first into an unsigned integer of T's width, and bit_cast
// then reinterprets those bits as T. This keeps the sign of signed types and the IEEE bits of
// floats. For example, 0xFF 0xFE read as int16 give 0xFFFE, which is -2. The caller must supply
// sizeof(T) readable bytes.
template <typename T> T read_big_endian(const char* bytes) {
    using Unsigned = std::conditional_t<
        sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<Unsigned>((value << 8) | static_cast<std::uint8_t>(bytes[i]));
    return std::bit_cast<T>(value);
}

// Writes the element at `bytes` into `target`, which holds an integer already, so that the
// common integer case is a plain store.
void unpack(const LayoutElement& element, const char* bytes, RawValue& target) {
    // Every integer kind widens to int64 and Float32 widens to double. Bytes are copied raw, with
    // no text conversion; that is left to text_field.
    switch (element.kind) {
    case ElementKind::Int8:
        target = std::int64_t{read_big_endian<std::int8_t>(bytes)};
        return;
    case ElementKind::UInt8:
        target = std::int64_t{read_big_endian<std::uint8_t>(bytes)};
        return;
    case ElementKind::Int16:
        target = std::int64_t{read_big_endian<std::int16_t>(bytes)};
        return;
    case ElementKind::UInt16:
        target = std::int64_t{read_big_endian<std::uint16_t>(bytes)};
        return;
    case ElementKind::Int32:
        target = std::int64_t{read_big_endian<std::int32_t>(bytes)};
        return;
    case ElementKind::UInt32:
        target = std::int64_t{read_big_endian<std::uint32_t>(bytes)};
        return;
    case ElementKind::Float32:
        target = double{read_big_endian<float>(bytes)};
        return;
    case ElementKind::Float64:
        target = read_big_endian<double>(bytes);
        return;
    case ElementKind::Bytes:
        target = std::string(bytes, element.size);
        return;
    }
}

// Accepts surrounding whitespace, one sign and an optional 0x prefix, so " -0x1F " gives -31. The
// prefix is removed only when digits follow it; a lone "0x" parses as 0, stops at x and throws.
std::int64_t hexadecimal_integer(std::string_view text) {
    std::string_view digits = text;
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front())))
        digits.remove_prefix(1);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back())))
        digits.remove_suffix(1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    // from_chars in base 16 accepts neither a sign nor a prefix, which is why both are stripped
    // first; a second sign, as in "--1", then fails the parse.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // Magnitudes above INT64_MAX are rejected so that the negation below cannot overflow.
    // INT64_MIN therefore cannot be written in this form.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value > static_cast<std::uint64_t>(INT64_MAX))
        throw selkora::ValueError("Invalid hexadecimal integer: '" + std::string(text) + "'");
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

// A text field read as its data type.
RawValue text_field(std::string_view text, std::string_view data_type) {
    // Parse failures throw selkora::ValueError, not a codec error. Any code other than AI, AF and
    // AI16, such as AS, is returned as text repaired to valid UTF-8.
    if (data_type == "AI") {
        if (const auto value = selkora::parse_int(text))
            return *value;
        throw selkora::ValueError("Invalid integer: '" + std::string(text) + "'");
    }
    if (data_type == "AF") {
        if (const auto value = selkora::parse_double(text))
            return *value;
        throw selkora::ValueError("Invalid number: '" + std::string(text) + "'");
    }
    if (data_type == "AI16")
        return hexadecimal_integer(text);
    return selkora::to_valid_utf8(text);
}

// Frame length, element count and every element's bounds are checked before any read, so a layout
// longer than the frame throws rather than reading past its end. The frame_header_length bytes of
// header are skipped. Bytes elements are parsed with their field's data type, while the other
// elements are unpacked as binary values.
std::vector<RawValue> decode_fixed(std::string_view frame, const Parser& parser) {
    if (frame.size() != static_cast<std::size_t>(parser.frame_length))
        throw FrameLengthError("Unexpected frame length: " + parser.frame_header + " expected " +
                               std::to_string(parser.frame_length) + " actual " +
                               std::to_string(frame.size()));
    const auto& elements = parser.frame_fmt.elements;
    std::size_t offset = static_cast<std::size_t>(std::max(parser.frame_header_length, 0));
    if (elements.size() != parser.data_type.size())
        throw ParserError("Frame layout does not match the definition of " + parser.frame_header);
    std::vector<RawValue> values(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (offset + elements[i].size > frame.size())
            throw ParserError("Frame layout does not match the definition of " +
                              parser.frame_header);
        if (elements[i].kind == ElementKind::Bytes)
            values[i] = text_field(frame.substr(offset, elements[i].size), parser.data_type[i]);
        else
            unpack(elements[i], frame.data() + offset, values[i]);
        offset += elements[i].size;
    }
    return values;
}

std::vector<RawValue> decode_variable(std::string_view frame, const Parser& parser) {
    // Skips the header plus one more byte. The min below covers frames shorter than that.
    const auto skip = static_cast<std::size_t>(std::max(parser.frame_header_length, 0)) + 1;
    // The remainder is repaired to UTF-8 before splitting, so the search offsets refer to the
    // repaired text, not to the raw frame.
    const std::string text = selkora::to_valid_utf8(frame.substr(std::min(skip, frame.size())));
    std::string_view rest = text;
    std::vector<RawValue> values;
    // Decodes one field fewer than there are keys. For example, 4 keys give 3 values and need at
    // least 4 separators. Field i ends at the first occurrence of separator i + 1, so separator 0
    // is never searched for here.
    const std::size_t count = parser.key.empty() ? 0 : parser.key.size() - 1;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 1 >= parser.field_separator.size())
            throw ParserDecodeError("No separator after field " + parser.key[i]);
        const std::size_t end = rest.find(parser.field_separator[i + 1]);
        if (end == std::string_view::npos)
            throw ParserDecodeError("Separator missing after field " + parser.key[i]);
        if (!is_text_code(parser.data_type[i]))
            throw ParserDecodeError("Non ASCII data type " + parser.data_type[i]);
        values.push_back(text_field(rest.substr(0, end), parser.data_type[i]));
        // Advances past the field and one character; the min keeps remove_prefix within the view.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return values;
}

} // namespace

std::vector<RawValue> Instrument::decode(std::string_view frame, const Parser& parser) {
    return parser.variable_frame_length ? decode_variable(frame, parser)
                                        : decode_fixed(frame, parser);
}

// For a text code, a string value is parsed as that code and any other value passes through
// unchanged. For a binary code, force_ascii turns the value into an error instead.
RawValue Instrument::_decode_ascii_data(RawValue value, std::string_view data_type,
                                        bool force_ascii) {
    if (is_text_code(data_type)) {
        if (const auto* text = std::get_if<std::string>(&value))
            return text_field(*text, data_type);
        return value;
    }
    if (force_ascii)
        throw ParserDecodeError("Non ASCII data type " + std::string(data_type));
    return value;
}

std::uint8_t Instrument::compute_check_sum(std::string_view frame, int check_sum_index) {
    const auto size = static_cast<long>(frame.size());
    // A negative index counts back from the end, as in Python slicing, so -1 sums every byte but
    // the last. The clamp keeps out-of-range indexes within the frame.
    long end = check_sum_index < 0 ? size + check_sum_index : check_sum_index;
    end = std::clamp(end, 0L, size);
    // Unsigned wrap-around cannot change sum % 256, since 2^32 is a multiple of 256.
    unsigned sum = 0;
    for (long i = 0; i < end; ++i)
        sum += static_cast<std::uint8_t>(frame[static_cast<std::size_t>(i)]);
    // Returns the byte that brings the total to 0 modulo 256. For example, bytes 0x01 0x02 sum to
    // 3, giving 253. A sum of 0 gives (256 - 0) % 256, which is 0 and not 256.
    return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

} // namespace meridane
