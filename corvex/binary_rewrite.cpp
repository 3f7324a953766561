/*
 * Turns Corvex Lu frame tables into one binary MrdView file, and reads the core wavelengths and
 * two coefficient rows of a calibration. For each table, FrameWriter resolves once where every
 * field of the fixed binary layout gets its value: LU fields take successive channels and the
 * other fields take named columns. It then writes each row as a prefix, big-endian fields and a
 * 7-byte timestamp. All frames are gathered in memory and written in one atomic step.
 */
#include "corvex/binary_rewrite.h"

#include "codecs/corvex/telemetry_definitions.h"
#include "codecs/meridane/instrument.h"
#include "codecs/meridane/mrdview_timestamp.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "corvex/timestamps.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace corvex {
namespace {

using meridane::ElementKind;

// "MRDYDZ0042" passes this test; "MRDXAZ0042" fails on its fifth character, and any key that is
// not ten characters long fails.
bool is_lu_key(std::string_view key) {
    return key.size() == 10 && key.starts_with("MRD") && (key[3] == 'X' || key[3] == 'Y') &&
           (key[4] == 'L' || key[4] == 'D' || key[4] == 'C') && key[5] == 'Z';
}

struct Limits {
    double low;
    double high;
};

// Kinds other than the six integer ones get no bound. The float kinds return before the limits are
// used.
Limits limits_of(ElementKind kind) {
    switch (kind) {
    case ElementKind::Int8:
        return {-128, 127};
    case ElementKind::UInt8:
        return {0, 255};
    case ElementKind::Int16:
        return {-32768, 32767};
    case ElementKind::UInt16:
        return {0, 65535};
    case ElementKind::Int32:
        return {-2147483648.0, 2147483647.0};
    case ElementKind::UInt32:
        return {0, 4294967295.0};
    default:
        return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    }
}

// Writes the low size bytes of bits, most significant byte first: 0x1234 with size 2 gives 12 34.
void put_big_endian(std::string& out, std::uint64_t bits, std::size_t size) {
    for (std::size_t i = size; i-- > 0;)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// Where each field of the binary layout takes its value in one table.
struct Source {
    const AuxColumn* column = nullptr;
    std::size_t channel = 0;
};

class FrameWriter {
public:
    FrameWriter(const std::string& key, const FrameTable& table, const meridane::Parser& layout)
        : key_(key), table_(table), layout_(layout) {
        // channel counts LU fields in layout order, so the k-th LU field reads channel k of each
        // row. A table with fewer channels than that is rejected here, before any row is written.
        std::size_t channel = 0;
        for (std::size_t i = 0; i < layout.key.size(); ++i) {
            if (layout.type[i] == "LU") {
                if (channel >= table.channels.size())
                    throw selkora::ValueError(key + ": missing LU channel " +
                                              std::to_string(channel));
                sources_.push_back({nullptr, channel++});
                continue;
            }
            const AuxColumn* column = table.find(layout.key[i]);
            if (!column)
                throw selkora::ValueError(key + ": missing column " + layout.key[i]);
            sources_.push_back({column, 0});
        }
        // time_ may stay null; every row then gets a zeroed timestamp.
        time_ = table.find("EXTERNAL_TIMESTAMP");
    }

    void write_row(std::size_t row, std::string& out) const {
        // The key's characters at indexes 4 to 9 follow a fixed "MRDX", so "MRDYDZ0042" writes
        // "MRDXDZ0042".
        out += "MRDX" + key_.substr(4, 6);
        const auto& elements = layout_.frame_fmt.elements;
        for (std::size_t i = 0; i < elements.size(); ++i)
            put(elements[i], value(row, i), row, i, out);
        if (time_ && time_->ints[row] != NAT) {
            // Floors nanoseconds to milliseconds: -1'500'000 ns gives -1 - 1 = -2 ms, where plain
            // division gives -1.
            const TimeNs ms = time_->ints[row] / 1'000'000 - (time_->ints[row] % 1'000'000 < 0);
            const auto stamp = meridane::encode_mrdview_timestamp(static_cast<double>(ms) / 1000.0);
            out.append(reinterpret_cast<const char*>(stamp.data()), stamp.size());
        } else {
            out.append(meridane::MRDVIEW_TIMESTAMP_LENGTH, '\0');
        }
    }

private:
    double value(std::size_t row, std::size_t field) const {
        const Source& source = sources_[field];
        if (!source.column)
            return table_.row(row)[source.channel];
        // A text column must hold integer text; anything else fails with the table, row and field
        // named.
        if (source.column->type == ColumnType::Text) {
            const auto number = selkora::parse_int(source.column->texts[row]);
            if (!number)
                fail(row, field);
            return static_cast<double>(*number);
        }
        return source.column->number(row);
    }

    [[noreturn]] void fail(std::size_t row, std::size_t field) const {
        throw selkora::ValueError("Value does not fit the binary frame: table " + key_ + ", row " +
                                  std::to_string(row) + ", field " + layout_.key[field]);
    }

    void put(const meridane::LayoutElement& element, double value, std::size_t row,
             std::size_t field, std::string& out) const {
        if (element.kind == ElementKind::Float64) {
            put_big_endian(out, std::bit_cast<std::uint64_t>(value), 8);
            return;
        }
        if (element.kind == ElementKind::Float32) {
            put_big_endian(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
            return;
        }
        const Limits limits = limits_of(element.kind);
        // An integer field needs a finite whole number inside its kind's range: 3.0 into Int8
        // passes, while 3.5 or 200 fails.
        if (!std::isfinite(value) || value != std::trunc(value) || value < limits.low ||
            value > limits.high)
            fail(row, field);
        // The value goes through int64 and then uint64, so a negative value keeps its two's
        // complement low bytes: -2 in an Int16 field gives FF FE.
        put_big_endian(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)),
                       element.size);
    }

    const std::string& key_;
    const FrameTable& table_;
    const meridane::Parser& layout_;
    std::vector<Source> sources_;
    const AuxColumn* time_ = nullptr;
};

} // namespace

std::size_t write_mrd_binary(const FrameTables& tables, const std::filesystem::path& path,
                             const meridane::WarningHandler& warn) {
    // Built once: the layout holds thousands of fields.
    static const meridane::Parser layout = corvex_binary_telemetry_definition();
    std::string content;
    std::size_t frames = 0;
    for (const auto& [key, table] : tables) {
        if (!is_lu_key(key)) {
            warn("Table " + key + " is not a Corvex Lu table; it is not written.");
            continue;
        }
        const FrameWriter writer(key, table, layout);
        // Only a capacity hint: each row adds the frame length plus the 7 timestamp bytes.
        content.reserve(content.size() + table.rows() * (CORVEX_BINARY_FRAME_LENGTH + 7));
        for (std::size_t r = 0; r < table.rows(); ++r)
            writer.write_row(r, content);
        frames += table.rows();
    }
    // Reached only after every table is encoded, so a ValueError thrown above leaves no file
    // written.
    selkora::write_file_atomically(path, content);
    return frames;
}

SimpleCal read_cal_simple(const std::filesystem::path& path) {
    const meridane::Instrument codec({path});
    if (codec.cal().empty())
        throw selkora::ValueError("No definition in " + path.string());
    // Only the first definition is read; any others are ignored.
    const meridane::Parser& definition = *codec.cal().begin();
    SimpleCal cal;
    for (const std::size_t i : definition.core_variables)
        cal.wl.push_back(selkora::parse_double(definition.id[i]).value_or(std::nan("")));
    const auto& coefficients = definition.core_cal_coefs;
    if (!coefficients || coefficients->size() < 4)
        throw selkora::ValueError("Calibration " + path.string() + " has no OPTIC3 coefficients");
    // Entries 1 and 3 of the coefficients give slope and integration time, which is why fewer than
    // four entries was rejected above.
    cal.slope = (*coefficients)[1];
    cal.int_time = (*coefficients)[3];
    return cal;
}

} // namespace corvex
