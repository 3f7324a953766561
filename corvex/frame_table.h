#pragma once
// Frame tables: one row per frame of one frame type or head, with two-level column keys.
// Auxiliary fields are typed columns keyed (field key, empty); the spectral channels are one
// rows x channels block keyed (group, channel number or wavelength), which calibrated tables
// follow with further blocks on the same channels (LU_UNC).
#include "common/large_block_allocator.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvex {

// UTC times as nanoseconds since 1970, with a not-a-time.
using TimeNs = std::int64_t;
constexpr TimeNs NAT = std::numeric_limits<TimeNs>::min();

// The second level of a column key: empty for auxiliary columns, a channel number or a
// wavelength (nm) for spectral ones.
using Channel = std::variant<std::monostate, std::int64_t, double>;

struct ColumnKey {
    std::string name;
    Channel channel;
    bool operator==(const ColumnKey&) const = default;
};

enum class ColumnType { Integer, Double, Text, Time };

using SpectralValues = std::vector<double, selkora::LargeBlockAllocator<double>>;

// A further rows x channels block on the channels of the first, after it: the uncertainty
// ("LU_UNC") of a calibrated quantity.
struct SpectralBlock {
    std::string group;
    SpectralValues values;
};

// One auxiliary column; only the vector of its type is used (Integer and Time share `ints`).
struct AuxColumn {
    std::string key;
    ColumnType type = ColumnType::Integer;
    std::vector<std::int64_t> ints;
    std::vector<double> doubles;
    std::vector<std::string> texts;

    std::size_t size() const;
    void resize(std::size_t rows);
    // The value as a double (not-a-number for text and not-a-time).
    double number(std::size_t row) const;
};

class FrameTable {
public:
    std::size_t rows() const { return rows_; }
    bool empty() const { return rows_ == 0; }

    // Auxiliary columns in table order; the spectral block sits after the first
    // `spectral_position` of them.
    std::vector<AuxColumn> auxiliary;
    std::size_t spectral_position = 0;

    // Spectral block: group name ("LU", "E?"; empty when the table has none), the channel of
    // each column, and the values row after row.
    std::string spectral_group;
    std::vector<Channel> channels;
    SpectralValues spectra;
    // True while the block holds integer counts, as decoded; false once they are physical.
    bool integer_counts = false;
    // Blocks that follow the first, in order; each row and column operation keeps them.
    std::vector<SpectralBlock> extra_spectra;

    // The first block's group or one of the further blocks; nullptr when none has it.
    SpectralValues* find_spectra(std::string_view group);
    const SpectralValues* find_spectra(std::string_view group) const;
    // Appends a block of zeros on the table's channels and returns it.
    SpectralValues& add_spectra(std::string group);

    const AuxColumn* find(std::string_view key) const;
    AuxColumn* find(std::string_view key);
    // The column, or IndexError "No column {key}".
    const AuxColumn& at(std::string_view key) const;
    // Inserts an empty column of `rows()` entries at `position` among the auxiliary columns
    // (before the spectral block when `position` <= spectral_position).
    AuxColumn& insert_column(std::size_t position, std::string key, ColumnType type);
    bool remove_column(std::string_view key);

    std::span<double> row(std::size_t r) {
        return {spectra.data() + r * channels.size(), channels.size()};
    }
    std::span<const double> row(std::size_t r) const {
        return {spectra.data() + r * channels.size(), channels.size()};
    }

    // Every column key in table order.
    std::vector<ColumnKey> column_keys() const;

    // A table of the given rows, in the given order.
    FrameTable select_rows(std::span<const std::size_t> rows) const;

    // Appends an empty row to every column (zeros, empty text, not-a-time) and returns its
    // index; `truncate` removes rows from the end again (a frame that failed half-way).
    std::size_t append_row();
    void truncate(std::size_t rows);
    // Sets the number of rows: new rows as append_row makes them, fewer as truncate leaves them.
    void resize(std::size_t rows);
    void reserve(std::size_t rows);

private:
    std::size_t rows_ = 0;
};

// Tables by key (frame header or head name), in the order they were first added.
class FrameTables {
public:
    using Item = std::pair<std::string, FrameTable>;

    FrameTable* find(std::string_view key);
    const FrameTable* find(std::string_view key) const;
    // The table under `key`, added empty when missing.
    FrameTable& operator[](std::string_view key);
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<Item> items_;
};

} // namespace corvex
