/*
 * Maps the data codes of definition files to the binary element that unpacks a field of a
 * fixed-length frame, and to the element type of the array that holds its values. It also maps fit
 * names to FitType and recognises the spectral channel types. byte_decoder yields one
 * LayoutElement per field, and a BinaryLayout gathers them so that their sizes can be summed or
 * written as a compact format string with element_letter. Each lookup is a linear search over a
 * small table. Unknown combinations throw ParserTypeError instead of returning a default.
 */
#include "codecs/meridane/data_types.h"

#include "codecs/meridane/errors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace meridane {
namespace {

// The switch names every enumerator, so '?' is returned only for a value cast into ElementKind
// from outside its enumerators.
char element_letter(ElementKind kind) {
    switch (kind) {
    case ElementKind::Int8:
        return 'b';
    case ElementKind::UInt8:
        return 'B';
    case ElementKind::Int16:
        return 'h';
    case ElementKind::UInt16:
        return 'H';
    case ElementKind::Int32:
        return 'i';
    case ElementKind::UInt32:
        return 'I';
    case ElementKind::Float32:
        return 'f';
    case ElementKind::Float64:
        return 'd';
    case ElementKind::Bytes:
        return 's';
    }
    return '?';
}

// Only widths of 1, 2 and 4 bytes are integers here, so a BS or BU field of 3 or 8 bytes gets
// nullopt and byte_decoder then throws.
std::optional<ElementKind> integer_kind(bool is_signed, int length) {
    switch (length) {
    case 1:
        return is_signed ? ElementKind::Int8 : ElementKind::UInt8;
    case 2:
        return is_signed ? ElementKind::Int16 : ElementKind::UInt16;
    case 4:
        return is_signed ? ElementKind::Int32 : ElementKind::UInt32;
    default:
        return std::nullopt;
    }
}

// Lookup in fit_type_from_name is exact and case-sensitive, so "optic2" is not found; a name is
// recognised only if it appears in this table.
constexpr std::array<std::pair<std::string_view, FitType>, 19> FIT_NAMES{{
    {"NONE", FitType::NONE},           {"COUNT", FitType::COUNT},
    {"DELIMITER", FitType::DELIMITER}, {"OPTIC1", FitType::OPTIC1},
    {"OPTIC2", FitType::OPTIC2},       {"OPTIC3", FitType::OPTIC3},
    {"POW10", FitType::POW10},         {"POLYU", FitType::POLYU},
    {"POLYF", FitType::POLYF},         {"GPSTIME", FitType::GPSTIME},
    {"GPSPOS", FitType::GPSPOS},       {"GPSHEMI", FitType::GPSHEMI},
    {"GPSMODE", FitType::GPSMODE},     {"GPSSTATUS", FitType::GPSSTATUS},
    {"DDMM", FitType::DDMM},           {"HHMMSS", FitType::HHMMSS},
    {"DDMMYY", FitType::DDMMYY},       {"TIME2", FitType::TIME2},
    {"THERM1", FitType::THERM1},
}};

} // namespace

std::size_t BinaryLayout::byte_size() const {
    std::size_t total = 0;
    for (const auto& element : elements)
        total += element.size;
    return total;
}

// Equal neighbours share one count, and equality includes size. For example, three UInt16
// elements, 4 bytes of text and one Float32 give ">3H4sf". Bytes elements are never merged,
// because each carries its own size: two 2-byte text fields give ">2s2s".
std::string BinaryLayout::to_string() const {
    std::string text = ">";
    for (std::size_t i = 0; i < elements.size();) {
        const LayoutElement& element = elements[i];
        if (element.kind == ElementKind::Bytes) {
            text += std::to_string(element.size) + "s";
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < elements.size() && elements[i + run] == element)
            ++run;
        if (run > 1)
            text += std::to_string(run);
        text += element_letter(element.kind);
        i += run;
    }
    return text;
}

LayoutElement byte_decoder(std::string_view code, int length) {
    // A negative length clamps the size to 0, but the length >= 0 test sends negative text lengths
    // on to the throw.
    const auto size = static_cast<std::size_t>(std::max(length, 0));
    if ((code == "AS" || code == "AI" || code == "AF") && length >= 0)
        return {ElementKind::Bytes, size};
    // A BS or BU field with an unsupported width falls through the BF and BD tests to the throw
    // below.
    if (code == "BS" || code == "BU")
        if (const auto kind = integer_kind(code == "BS", length))
            return {*kind, size};
    if (code == "BF" && length == 4)
        return {ElementKind::Float32, 4};
    if (code == "BD" && length == 8)
        return {ElementKind::Float64, 8};
    throw ParserTypeError("Unknown byte decoder combination " + std::string(code) + " " +
                          std::to_string(length));
}

ArrayType mrd_dtype_to_np_dtype(std::string_view code, std::optional<int> length) {
    // A text field with no length defaults to 12 characters; AI and AF ignore the length
    // altogether.
    if (code == "AS")
        return {ArrayElement::Text, length.value_or(12)};
    if (code == "AI")
        return {ArrayElement::Int32};
    if (code == "AF")
        return {ArrayElement::Float32};
    // A missing length counts as 0, so every binary code without a length reaches the throw.
    const int n = length.value_or(0);
    if (code == "BS" || code == "BU") {
        const bool is_signed = code == "BS";
        if (n == 1)
            return {is_signed ? ArrayElement::Int8 : ArrayElement::UInt8};
        if (n == 2)
            return {is_signed ? ArrayElement::Int16 : ArrayElement::UInt16};
        if (n == 4)
            return {is_signed ? ArrayElement::Int32 : ArrayElement::UInt32};
    }
    if (code == "BF" && n == 4)
        return {ArrayElement::Float32};
    if (code == "BD" && n == 8)
        return {ArrayElement::Float64};
    // Code and length are joined with no separator, giving for example "BS3" or "BFNone".
    throw ParserTypeError("Unknown format decoder " + std::string(code) +
                          (length ? std::to_string(*length) : std::string("None")));
}

bool is_text_code(std::string_view code) {
    // AI16 counts as text here; the frame decoder reads its values as hexadecimal integers.
    return code == "AS" || code == "AI" || code == "AI16" || code == "AF";
}

std::optional<FitType> fit_type_from_name(std::string_view name) {
    for (const auto& [text, fit] : FIT_NAMES)
        if (text == name)
            return fit;
    return std::nullopt;
}

const std::vector<std::string> CORE_VARIABLE_TYPES{"LT", "LI", "LU", "LD", "LS", "ED",
                                                   "ES", "EU", "EV", "EF", "UV"};

bool is_core_variable_type(std::string_view type) {
    // The copy is upper-cased so that "lt" matches "LT". Each char is passed to toupper as
    // unsigned char, because a negative char value would be undefined behaviour.
    std::string upper(type);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::find(CORE_VARIABLE_TYPES.begin(), CORE_VARIABLE_TYPES.end(), upper) !=
           CORE_VARIABLE_TYPES.end();
}

} // namespace meridane
