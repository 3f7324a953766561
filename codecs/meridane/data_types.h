#pragma once
// Data type codes and fit types of definition files, and the binary layout of fixed-length
// frames.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meridane {

// One element of a fixed-length frame after its header, big-endian, no alignment.
enum class ElementKind { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64, Bytes };

struct LayoutElement {
    ElementKind kind = ElementKind::Bytes;
    std::size_t size = 0; // bytes
    bool operator==(const LayoutElement&) const = default;
};

// The element sequence that unpacks the fields of a fixed-length frame, one element per field.
struct BinaryLayout {
    std::vector<LayoutElement> elements;

    std::size_t byte_size() const;
    // Compact text form: ">" then one letter per element (b B h H i I f d, "Ns" for N bytes of
    // text), runs of the same letter written with a count ("2048H").
    std::string to_string() const;
};

// The element of a field of `code` and `length` bytes; ParserTypeError
// "Unknown byte decoder combination {} {}" for any combination the format does not have.
LayoutElement byte_decoder(std::string_view code, int length);

// Element type of an array that holds the values of a field.
enum class ArrayElement { Text, Int8, Int16, Int32, UInt8, UInt16, UInt32, Float32, Float64 };

struct ArrayType {
    ArrayElement element = ArrayElement::Text;
    int text_length = 0; // characters, for Text only
    bool operator==(const ArrayType&) const = default;
};

// ParserTypeError "Unknown format decoder {}{}" for an unknown combination.
ArrayType mrd_dtype_to_np_dtype(std::string_view code, std::optional<int> length);

// True for the text codes AS, AI, AI16 and AF.
bool is_text_code(std::string_view code);

enum class FitType {
    NONE,
    COUNT,
    DELIMITER,
    OPTIC1,
    OPTIC2,
    OPTIC3,
    POW10,
    POLYU,
    POLYF,
    GPSTIME,
    GPSPOS,
    GPSHEMI,
    GPSMODE,
    GPSSTATUS,
    DDMM,
    HHMMSS,
    DDMMYY,
    TIME2,
    THERM1,
};

// nullopt for a name that is not a fit type.
std::optional<FitType> fit_type_from_name(std::string_view name);

// The spectral channel types (radiance and irradiance).
extern const std::vector<std::string> CORE_VARIABLE_TYPES;

// True when `type`, upper-cased, is one of CORE_VARIABLE_TYPES.
bool is_core_variable_type(std::string_view type);

} // namespace meridane
