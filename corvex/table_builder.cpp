/*
 * Decodes the frames of one frame-header definition into a FrameTable, one row per frame. The
 * constructor maps each definition field to a Slot: terminators are skipped, core fields become
 * spectral channels, the rest become auxiliary columns, and an optional timestamp column comes
 * last. Each append adds a row first and then fills it through store_text or store_number. The
 * text and binary paths truncate that row and return false on bad input, while append_values
 * throws. set_last_time fills the timestamp of the row just added.
 */
#include "corvex/table_builder.h"

#include "common/errors.h"
#include "common/number_text.h"
#include "common/utf8.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace corvex {
namespace {

using meridane::ElementKind;

// AS is text; AF, BF and BD are doubles; every other code, unknown ones included, is an integer.
ColumnType column_type(const std::string& code) {
    if (code == "AS")
        return ColumnType::Text;
    if (code == "AF" || code == "BF" || code == "BD")
        return ColumnType::Double;
    return ColumnType::Integer;
}

// Assembles exactly sizeof(T) bytes, most significant first, into an unsigned integer of the same
// width and reinterprets its bits, so signed and floating types decode too. For example, 0x01 0x02
// gives 258 as uint16_t, and 0xFF 0xFE gives -2 as int16_t.
template <typename T> T big_endian(const char* bytes) {
    using Unsigned = std::conditional_t<
        sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<Unsigned>((value << 8) | static_cast<std::uint8_t>(bytes[i]));
    return std::bit_cast<T>(value);
}

// A binary element as a number; integer tells whether it is one.
double unpack(ElementKind kind, const char* bytes, bool& integer) {
    integer = true;
    switch (kind) {
    case ElementKind::Int8:
        return big_endian<std::int8_t>(bytes);
    case ElementKind::UInt8:
        return big_endian<std::uint8_t>(bytes);
    case ElementKind::Int16:
        return big_endian<std::int16_t>(bytes);
    case ElementKind::UInt16:
        return big_endian<std::uint16_t>(bytes);
    case ElementKind::Int32:
        return big_endian<std::int32_t>(bytes);
    case ElementKind::UInt32:
        return big_endian<std::uint32_t>(bytes);
    case ElementKind::Float32:
        integer = false;
        return big_endian<float>(bytes);
    case ElementKind::Float64:
        integer = false;
        return big_endian<double>(bytes);
    case ElementKind::Bytes:
        break;
    }
    // Bytes, and any kind not listed, yield 0 and count as non-integer. The callers handle Bytes
    // elements before unpacking.
    integer = false;
    return 0;
}

// Strips any run of CR and LF at both ends, but not spaces or tabs.
std::string_view trim_line_end(std::string_view text) {
    const auto is_end = [](char c) { return c == '\r' || c == '\n'; };
    while (!text.empty() && is_end(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_end(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool is_terminator_field(const meridane::Parser& definition, std::size_t field) {
    return definition.id[field] == "TERMINATOR" || definition.type[field] == "TERMINATOR";
}

TableBuilder::TableBuilder(const meridane::Parser& definition, bool with_timestamps)
    : definition_(definition), with_timestamps_(with_timestamps) {
    const auto& core = definition.core_variables;
    table_.spectral_group = core.empty() ? std::string() : definition.core_groupname;
    // A Lu definition holds thousands of fields: look each up in a flag, not in the core list.
    std::vector<bool> is_core(definition.key.size(), false);
    for (const std::size_t i : core)
        if (i < is_core.size())
            is_core[i] = true;
    // Until the first core field, spectral_position follows the auxiliary column count. For fields
    // A, B, core channels, C, it ends at 2, placing the spectra after the first two auxiliary
    // columns.
    bool before_core = true;
    for (std::size_t i = 0; i < definition.key.size(); ++i) {
        if (is_terminator_field(definition, i)) {
            slots_.push_back({Slot::Skip, 0});
            continue;
        }
        // Counts every non-terminator field; append_text and append_values expect exactly this
        // many values.
        ++value_fields_;
        if (is_core[i]) {
            before_core = false;
            slots_.push_back({Slot::Channel, table_.channels.size()});
            // A channel id such as "400" is kept as an integer and "400.5" as a double; an id that
            // parses as neither becomes NaN.
            const auto number = selkora::parse_int(definition.id[i]);
            table_.channels.push_back(
                number ? Channel{*number}
                       : Channel{selkora::parse_double(definition.id[i]).value_or(std::nan(""))});
            continue;
        }
        slots_.push_back({Slot::Column, table_.auxiliary.size()});
        table_.auxiliary.push_back(
            {definition.key[i], column_type(definition.data_type[i]), {}, {}, {}});
        if (before_core)
            table_.spectral_position = table_.auxiliary.size();
    }
    if (core.empty())
        table_.spectral_position = table_.auxiliary.size();
    // This column is added after spectral_position is set, so the timestamp is always the last
    // auxiliary column, which set_last_time relies on.
    if (with_timestamps)
        table_.auxiliary.push_back({"EXTERNAL_TIMESTAMP", ColumnType::Time, {}, {}, {}});
}

// The first core value stored decides integer_counts for the whole table. Spectra are flat and
// row-major, at row * channels + index. A value bound for an integer or time column is cast, which
// drops any fraction.
void TableBuilder::store_number(std::size_t row, const Slot& slot, double value, bool integer) {
    if (slot.kind == Slot::Channel) {
        if (!first_core_seen_) {
            first_core_seen_ = true;
            table_.integer_counts = integer;
        }
        table_.spectra[row * table_.channels.size() + slot.index] = value;
        return;
    }
    AuxColumn& column = table_.auxiliary[slot.index];
    if (column.type == ColumnType::Double)
        column.doubles[row] = value;
    else
        column.ints[row] = static_cast<std::int64_t>(value);
}

// Text columns take the text unchanged. Otherwise the field's type code, not the column type,
// picks the parser. A parse failure returns false and leaves the row partly filled, for the caller
// to truncate.
bool TableBuilder::store_text(std::size_t row, const Slot& slot, std::size_t field,
                              std::string_view text) {
    const std::string& code = definition_.data_type[field];
    if (slot.kind == Slot::Column && table_.auxiliary[slot.index].type == ColumnType::Text) {
        table_.auxiliary[slot.index].texts[row] = std::string(text);
        return true;
    }
    if (code == "AF" || code == "BF" || code == "BD") {
        const auto value = selkora::parse_double(text);
        if (!value)
            return false;
        store_number(row, slot, *value, false);
        return true;
    }
    const auto value = selkora::parse_int(text);
    if (!value)
        return false;
    // Integers go straight into auxiliary columns as int64, so values above 2^53 keep every digit
    // instead of passing through a double.
    if (slot.kind == Slot::Column)
        table_.auxiliary[slot.index].ints[row] = *value;
    else
        store_number(row, slot, static_cast<double>(*value), true);
    return true;
}

// The UTF-8 check comes before the row is added. Terminator slots are stepped over, so the n-th
// comma-separated cell lands in the n-th value field. "1,2,3\r\n" is trimmed to three cells, and
// an empty string counts as one empty cell.
bool TableBuilder::append_text(std::string_view fields) {
    if (!selkora::is_valid_utf8(fields))
        return false;
    std::string_view rest = trim_line_end(fields);
    const std::size_t row = table_.append_row();
    std::size_t field = 0;
    std::size_t values = 0;
    for (bool more = true; more;) {
        const std::size_t comma = rest.find(',');
        const std::string_view text = rest.substr(0, comma);
        more = comma != std::string_view::npos;
        rest.remove_prefix(more ? comma + 1 : rest.size());
        while (field < slots_.size() && slots_[field].kind == Slot::Skip)
            ++field;
        if (++values > value_fields_ || field >= slots_.size() ||
            !store_text(row, slots_[field], field, text)) {
            table_.truncate(row);
            return false;
        }
        ++field;
    }
    // Too few cells fail here. The count must also equal the definition's frame_nfields, where a
    // negative value counts as zero.
    if (values != value_fields_ ||
        values != static_cast<std::size_t>(std::max(definition_.frame_nfields, 0))) {
        table_.truncate(row);
        return false;
    }
    return true;
}

// The frame must have exactly frame_length bytes, header included, and one layout element per
// field. Values start after frame_header_length bytes. Terminator elements use up their bytes but
// store nothing.
bool TableBuilder::append_binary(std::string_view frame) {
    const auto& elements = definition_.frame_fmt.elements;
    std::size_t offset = static_cast<std::size_t>(std::max(definition_.frame_header_length, 0));
    if (frame.size() != static_cast<std::size_t>(definition_.frame_length) ||
        elements.size() != slots_.size())
        return false;
    const std::size_t row = table_.append_row();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // An element running past the frame's end is rejected instead of read.
        if (offset + elements[i].size > frame.size()) {
            table_.truncate(row);
            return false;
        }
        const char* bytes = frame.data() + offset;
        offset += elements[i].size;
        if (slots_[i].kind == Slot::Skip)
            continue;
        if (elements[i].kind == ElementKind::Bytes) {
            if (!store_text(row, slots_[i], i, std::string_view(bytes, elements[i].size))) {
                table_.truncate(row);
                return false;
            }
            continue;
        }
        bool integer = true;
        const double value = unpack(elements[i].kind, bytes, integer);
        if (slots_[i].kind == Slot::Column &&
            table_.auxiliary[slots_[i].index].type == ColumnType::Text)
            table_.auxiliary[slots_[i].index].texts[row] =
                integer ? std::to_string(static_cast<std::int64_t>(value))
                        : selkora::format_double(value);
        else
            store_number(row, slots_[i], value, integer);
    }
    return true;
}

// Values leave out terminators, so v advances only on value fields. A count mismatch throws before
// any row exists. An unparsable string throws after the row was added, and that row is truncated
// first.
void TableBuilder::append_values(const std::vector<meridane::RawValue>& values) {
    if (values.size() != value_fields_)
        throw selkora::ValueError("Frame holds " + std::to_string(values.size()) +
                                  " values, its definition " + std::to_string(value_fields_));
    const std::size_t row = table_.append_row();
    std::size_t v = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].kind == Slot::Skip)
            continue;
        const auto& value = values[v++];
        if (const auto* text = std::get_if<std::string>(&value)) {
            if (!store_text(row, slots_[i], i, *text)) {
                table_.truncate(row);
                throw selkora::ValueError("Unexpected value '" + *text + "' for " +
                                          definition_.key[i]);
            }
            continue;
        }
        const bool integer = std::holds_alternative<std::int64_t>(value);
        const double number = *meridane::raw_number(value);
        // Text columns get the value's text form. Integers for integer or time columns are kept as
        // int64, without a round trip through double. Everything else goes through store_number.
        if (slots_[i].kind == Slot::Column &&
            table_.auxiliary[slots_[i].index].type == ColumnType::Text)
            table_.auxiliary[slots_[i].index].texts[row] =
                meridane::to_text(integer ? meridane::FieldValue{std::get<std::int64_t>(value)}
                                          : meridane::FieldValue{number});
        else if (slots_[i].kind == Slot::Column &&
                 table_.auxiliary[slots_[i].index].type != ColumnType::Double && integer)
            table_.auxiliary[slots_[i].index].ints[row] = std::get<std::int64_t>(value);
        else
            store_number(row, slots_[i], number, integer);
    }
}

// Writes to the last auxiliary column, which is the timestamp column; it does nothing without
// timestamps or rows.
void TableBuilder::set_last_time(TimeNs time) {
    if (with_timestamps_ && table_.rows() > 0)
        table_.auxiliary.back().ints[table_.rows() - 1] = time;
}

} // namespace corvex
