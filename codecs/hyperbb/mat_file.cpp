/*
 * Reads the numeric arrays and structures of a level-5 MAT-file into a map of variables. parse
 * checks the endian indicator and hands the bytes after the 128-byte header to read_elements.
 * read_elements walks the top-level elements with ElementReader, inflating a compressed element
 * and walking its content once. Each matrix element goes to read_variable, which reads the array
 * flags, dimensions and name, then either the structure's fields or the numeric data, converting
 * every element type to double. Complex arrays, other classes and other element types are skipped
 * without error; field then finds a structure's numeric field by name.
 */
#include "codecs/hyperbb/mat_file.h"

#include "common/errors.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

namespace hyperbb {
namespace {

using selkora::ValueError;

// The endian indicator occupies the last two bytes of this header.
constexpr std::size_t HEADER_LENGTH = 128;
// Calibration files hold a few kilobytes; anything that inflates beyond this is not one.
constexpr std::size_t MAX_INFLATED_LENGTH = 64u << 20;

// These are the type codes of the level-5 MAT-file format; codes not listed here have size 0 in
// type_size.
enum DataType : std::uint32_t {
    miINT8 = 1,
    miUINT8 = 2,
    miINT16 = 3,
    miUINT16 = 4,
    miINT32 = 5,
    miUINT32 = 6,
    miSINGLE = 7,
    miDOUBLE = 9,
    miINT64 = 12,
    miUINT64 = 13,
    miMATRIX = 14,
    miCOMPRESSED = 15,
};

// is_numeric takes every class from mxDOUBLE_CLASS to mxUINT64_CLASS as numeric.
enum ArrayClass : std::uint8_t { mxSTRUCT_CLASS = 2, mxDOUBLE_CLASS = 6, mxUINT64_CLASS = 15 };

[[noreturn]] void fail(const std::string& what) {
    throw ValueError("Invalid MAT-file: " + what + ".");
}

// 0 marks a type with no numeric reading, which read_numeric treats as a mismatch.
std::size_t type_size(std::uint32_t type) {
    switch (type) {
    case miINT8:
    case miUINT8:
        return 1;
    case miINT16:
    case miUINT16:
        return 2;
    case miINT32:
    case miUINT32:
    case miSINGLE:
        return 4;
    case miDOUBLE:
    case miINT64:
    case miUINT64:
        return 8;
    default:
        return 0;
    }
}

template <typename T> T load(const char* p, bool swap) {
    std::array<char, sizeof(T)> bytes;
    // Copying first avoids unaligned reads; the bytes are reversed when the file's order differs
    // from the host's.
    std::memcpy(bytes.data(), p, sizeof(T));
    if (swap)
        std::reverse(bytes.begin(), bytes.end());
    return std::bit_cast<T>(bytes);
}

double element_value(std::uint32_t type, const char* p, bool swap) {
    switch (type) {
    case miINT8:
        return load<std::int8_t>(p, swap);
    case miUINT8:
        return load<std::uint8_t>(p, swap);
    case miINT16:
        return load<std::int16_t>(p, swap);
    case miUINT16:
        return load<std::uint16_t>(p, swap);
    case miINT32:
        return load<std::int32_t>(p, swap);
    case miUINT32:
        return load<std::uint32_t>(p, swap);
    case miSINGLE:
        return load<float>(p, swap);
    case miDOUBLE:
        return load<double>(p, swap);
    case miINT64:
        // 64-bit integers above 2^53 lose their low bits as doubles.
        return static_cast<double>(load<std::int64_t>(p, swap));
    // Only miUINT64 reaches here, since read_numeric first rejects types of size 0.
    default:
        return static_cast<double>(load<std::uint64_t>(p, swap));
    }
}

struct Element {
    std::uint32_t type = 0;
    std::string_view data;
};

// Data elements in order: an 8-byte tag (or the 4-byte tag of a small element), the data, and
// padding to 8 bytes (none after compressed data).
class ElementReader {
public:
    ElementReader(std::string_view bytes, bool swap) : bytes_(bytes), swap_(swap) {}

    bool at_end() const { return pos_ >= bytes_.size(); }

    Element next() {
        // pos_ never passes the end because of the clamp below, so this subtraction cannot wrap.
        if (bytes_.size() - pos_ < 8)
            fail("truncated data element");
        const char* tag = bytes_.data() + pos_;
        const auto first = load<std::uint32_t>(tag, swap_);
        // A nonzero upper half marks a small element. For example, 0x00040005 is 4 bytes of type 5
        // (miINT32) held in the tag's second word, and the whole element takes 8 bytes.
        if (first >> 16) { // small element: type and length share the first word
            const std::size_t length = first >> 16;
            if (length > 4)
                fail("small data element longer than 4 bytes");
            pos_ += 8;
            return {first & 0xFFFF, std::string_view(tag + 4, length)};
        }
        const std::size_t length = load<std::uint32_t>(tag + 4, swap_);
        // The length is compared against the bytes left after the tag, so a huge length cannot
        // overflow the sum.
        if (length > bytes_.size() - pos_ - 8)
            fail("data element longer than the file");
        const Element element{first, std::string_view(tag + 8, length)};
        std::size_t advance = 8 + length;
        if (first != miCOMPRESSED)
            advance += (8 - length % 8) % 8;
        // The clamp lets a last element whose padding is missing end the walk instead of failing.
        pos_ = std::min(bytes_.size(), pos_ + advance);
        return element;
    }

    Element next_of(std::uint32_t type, const char* what) {
        const Element element = next();
        if (element.type != type)
            fail(std::string("unexpected ") + what);
        return element;
    }

private:
    std::string_view bytes_;
    bool swap_;
    std::size_t pos_ = 0;
};

std::string inflate_all(std::string_view compressed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        fail("cannot start decompression");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char chunk[16384];
    int status = Z_OK;
    // The loop stops on stream end or on any status other than Z_OK, including running out of
    // input; only Z_STREAM_END counts as success.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
        if (out.size() > MAX_INFLATED_LENGTH) {
            // The stream is released on every exit, including this failure.
            inflateEnd(&stream);
            fail("compressed variable too large");
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        fail("damaged compressed data");
    return out;
}

std::size_t checked_product(const std::vector<std::size_t>& factors, std::size_t start) {
    std::size_t product = 1;
    for (std::size_t i = start; i < factors.size(); ++i) {
        // Division tests for overflow before multiplying, and a zero factor makes the product 0
        // with no test needed. Dimensions {3, 4, 2} from start 1 give 8.
        if (factors[i] != 0 && product > std::numeric_limits<std::size_t>::max() / factors[i])
            fail("array dimensions too large");
        product *= factors[i];
    }
    return product;
}

struct MatrixHeader {
    std::uint8_t array_class = 0;
    bool complex = false;
    std::vector<std::size_t> dims;
    std::string name;
};

MatrixHeader read_matrix_header(ElementReader& reader, bool swap) {
    MatrixHeader header;
    const Element flags = reader.next_of(miUINT32, "array flags");
    if (flags.data.size() < 4)
        fail("short array flags");
    const auto word = load<std::uint32_t>(flags.data.data(), swap);
    // The flags word holds the class in its low byte and the complex flag at bit 0x0800.
    header.array_class = static_cast<std::uint8_t>(word & 0xFF);
    header.complex = (word & 0x0800) != 0;
    const Element dims = reader.next_of(miINT32, "array dimensions");
    // At least two dimensions are required, each a 4-byte integer.
    if (dims.data.size() < 8 || dims.data.size() % 4 != 0)
        fail("array dimensions");
    for (std::size_t i = 0; i < dims.data.size(); i += 4) {
        const auto dim = load<std::int32_t>(dims.data.data() + i, swap);
        if (dim < 0)
            fail("negative array dimension");
        header.dims.push_back(static_cast<std::size_t>(dim));
    }
    header.name = std::string(reader.next_of(miINT8, "array name").data);
    return header;
}

MatArray read_numeric(ElementReader& reader, const MatrixHeader& header, bool swap) {
    MatArray array;
    // Rows are the first dimension and every further dimension folds into columns. A 3×4×2 array
    // becomes 3 rows by 8 columns, with values kept in file order.
    array.rows = header.dims[0];
    array.cols = checked_product(header.dims, 1);
    const std::size_t count = checked_product({array.rows, array.cols}, 0);
    const Element real = reader.next();
    const std::size_t size = type_size(real.type);
    // Only the real part is read. Its element type may be any numeric one, but it must hold
    // exactly rows times columns values.
    if (size == 0 || real.data.size() / size != count)
        fail("array data do not match its dimensions");
    array.values.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        array.values.push_back(element_value(real.type, real.data.data() + i * size, swap));
    return array;
}

bool is_numeric(std::uint8_t array_class) {
    return array_class >= mxDOUBLE_CLASS && array_class <= mxUINT64_CLASS;
}

std::optional<MatArray> read_numeric_matrix(std::string_view content, bool swap) {
    // An empty field has no header at all.
    if (content.empty())
        return MatArray{}; // an empty field, []
    ElementReader reader(content, swap);
    const MatrixHeader header = read_matrix_header(reader, swap);
    // Non-numeric or complex fields give nullopt, and read_struct_fields drops them.
    if (!is_numeric(header.array_class) || header.complex)
        return std::nullopt;
    return read_numeric(reader, header, swap);
}

std::map<std::string, MatArray> read_struct_fields(ElementReader& reader,
                                                   const MatrixHeader& header, bool swap) {
    const Element length_element = reader.next_of(miINT32, "field name length");
    if (length_element.data.size() != 4)
        fail("field name length");
    const auto name_length = load<std::int32_t>(length_element.data.data(), swap);
    const Element names = reader.next_of(miINT8, "field names");
    // Names are packed at a fixed width: a length of 32 with 64 bytes of names gives two fields,
    // each cut at its first NUL.
    if (name_length <= 0 || names.data.size() % static_cast<std::size_t>(name_length) != 0)
        fail("field names");
    std::map<std::string, MatArray> fields;
    // Only a single structure is kept: the fields of the other elements of an array of them
    // would be ambiguous.
    if (checked_product(header.dims, 0) != 1)
        return fields;
    // One matrix element follows per name, in the order of the names.
    for (std::size_t i = 0; i < names.data.size(); i += static_cast<std::size_t>(name_length)) {
        std::string_view name = names.data.substr(i, static_cast<std::size_t>(name_length));
        name = name.substr(0, name.find('\0'));
        const Element field = reader.next_of(miMATRIX, "structure field");
        if (auto array = read_numeric_matrix(field.data, swap))
            fields.emplace(std::string(name), std::move(*array));
    }
    return fields;
}

void read_variable(std::string_view content, bool swap, std::map<std::string, MatVariable>& out) {
    ElementReader reader(content, swap);
    const MatrixHeader header = read_matrix_header(reader, swap);
    MatVariable variable;
    if (header.array_class == mxSTRUCT_CLASS) {
        variable.is_struct = true;
        variable.fields = read_struct_fields(reader, header, swap);
    } else if (is_numeric(header.array_class) && !header.complex) {
        variable.array = read_numeric(reader, header, swap);
    } else {
        return;
    }
    // A later variable with the same name replaces an earlier one.
    out.insert_or_assign(header.name, std::move(variable));
}

void read_elements(std::string_view bytes, bool swap, bool inflated,
                   std::map<std::string, MatVariable>& out) {
    ElementReader reader(bytes, swap);
    while (!reader.at_end()) {
        const Element element = reader.next();
        // Element types other than matrix and compressed are skipped. The inflated flag keeps a
        // compressed element found inside compressed data from being inflated again, so it is
        // skipped too.
        if (element.type == miMATRIX)
            read_variable(element.data, swap, out);
        else if (element.type == miCOMPRESSED && !inflated)
            read_elements(inflate_all(element.data), swap, true, out);
    }
}

} // namespace

MatFile MatFile::parse(std::string_view bytes) {
    if (bytes.size() < HEADER_LENGTH)
        fail("shorter than its header");
    // "IM" marks a little-endian file and "MI" a big-endian one, so bytes are swapped only when
    // the host differs; the rest of the header is not checked.
    const std::string_view endian = bytes.substr(126, 2);
    bool swap;
    if (endian == "IM")
        swap = std::endian::native == std::endian::big;
    else if (endian == "MI")
        swap = std::endian::native == std::endian::little;
    else
        fail("not a level-5 MAT-file");
    MatFile file;
    read_elements(bytes.substr(HEADER_LENGTH), swap, false, file.variables_);
    return file;
}

MatFile MatFile::read(const std::string& path) {
    // The whole file is read into memory before parsing.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ValueError("Unable to open " + path + ".");
    std::ostringstream content;
    content << in.rdbuf();
    return parse(content.str());
}

const MatArray& MatFile::field(const std::string& name, const std::string& field) const {
    const auto variable = variables_.find(name);
    // A numeric variable of that name also counts as a missing structure.
    if (variable == variables_.end() || !variable->second.is_struct)
        throw ValueError("Missing structure " + name + " in MAT-file.");
    const auto array = variable->second.fields.find(field);
    // A field dropped for being complex or non-numeric is reported here as missing.
    if (array == variable->second.fields.end())
        throw ValueError("Missing numeric field " + name + "." + field + " in MAT-file.");
    return array->second;
}

} // namespace hyperbb
