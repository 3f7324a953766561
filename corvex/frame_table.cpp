/*
 * Stores one frame table as typed auxiliary columns plus row-major spectral blocks that all share
 * one channel list, and keeps a keyed list of such tables. Each row operation (append_row,
 * truncate, resize, reserve, select_rows) walks the auxiliary columns, the first block and every
 * extra block together. This keeps each column at rows() entries and each block at rows() x
 * channels.size() values. Column insertion and removal shift spectral_position so the block stays
 * between the same neighbours, and column_keys uses that position to lay out the full key order.
 */
#include "corvex/frame_table.h"

#include "common/errors.h"

#include <algorithm>
#include <cmath>

namespace corvex {

// Integer and Time both take the default branch because they share the ints vector.
std::size_t AuxColumn::size() const {
    switch (type) {
    case ColumnType::Double:
        return doubles.size();
    case ColumnType::Text:
        return texts.size();
    default:
        return ints.size();
    }
}

// Only the vector of the column's type changes. New Time entries become NAT, so a padded row reads
// as not-a-time; new numeric entries become zero and new text entries empty.
void AuxColumn::resize(std::size_t rows) {
    switch (type) {
    case ColumnType::Double:
        doubles.resize(rows, 0.0);
        break;
    case ColumnType::Text:
        texts.resize(rows);
        break;
    case ColumnType::Time:
        ints.resize(rows, NAT);
        break;
    case ColumnType::Integer:
        ints.resize(rows, 0);
        break;
    }
}

double AuxColumn::number(std::size_t row) const {
    switch (type) {
    case ColumnType::Double:
        return doubles[row];
    case ColumnType::Integer:
        return static_cast<double>(ints[row]);
    case ColumnType::Time:
        // The NAT sentinel maps to NaN, so callers never see the int64 minimum as a real time.
        return ints[row] == NAT ? std::nan("") : static_cast<double>(ints[row]);
    case ColumnType::Text:
        break;
    }
    return std::nan("");
}

const AuxColumn* FrameTable::find(std::string_view key) const {
    for (const auto& column : auxiliary)
        if (column.key == key)
            return &column;
    return nullptr;
}

// Reuses the const search and casts the result back to mutable, which is valid because this
// overload only runs on a non-const table.
AuxColumn* FrameTable::find(std::string_view key) {
    return const_cast<AuxColumn*>(std::as_const(*this).find(key));
}

const AuxColumn& FrameTable::at(std::string_view key) const {
    if (const AuxColumn* column = find(key))
        return *column;
    throw selkora::IndexError("No column " + std::string(key));
}

AuxColumn& FrameTable::insert_column(std::size_t position, std::string key, ColumnType type) {
    // A position past the end is clamped, so a large value appends. Example: with 3 columns and
    // spectral_position 3, position 10 becomes 3, the test below holds and spectral_position
    // becomes 4, so the new column lands before the block.
    position = std::min(position, auxiliary.size());
    AuxColumn column{std::move(key), type, {}, {}, {}};
    column.resize(rows_);
    // Inserting at or before the block's slot keeps the block after the same columns. With
    // spectral_position 2, inserting at 2 moves the slot to 3, while inserting at 3 leaves it at
    // 2.
    if (position <= spectral_position)
        ++spectral_position;
    return *auxiliary.insert(auxiliary.begin() + static_cast<long>(position), std::move(column));
}

bool FrameTable::remove_column(std::string_view key) {
    const auto it = std::find_if(auxiliary.begin(), auxiliary.end(),
                                 [&](const AuxColumn& c) { return c.key == key; });
    if (it == auxiliary.end())
        return false;
    // Only removing a column ahead of the block moves its slot down by one.
    if (static_cast<std::size_t>(it - auxiliary.begin()) < spectral_position)
        --spectral_position;
    auxiliary.erase(it);
    return true;
}

SpectralValues* FrameTable::find_spectra(std::string_view group) {
    return const_cast<SpectralValues*>(std::as_const(*this).find_spectra(group));
}

const SpectralValues* FrameTable::find_spectra(std::string_view group) const {
    // The first block is considered only when the table has channels; otherwise the search goes
    // straight to the extra blocks.
    if (!channels.empty() && group == spectral_group)
        return &spectra;
    for (const auto& block : extra_spectra)
        if (block.group == group)
            return &block.values;
    return nullptr;
}

SpectralValues& FrameTable::add_spectra(std::string group) {
    // The new block is sized for the current rows, so it lines up at once. The returned reference
    // stops being valid if another block is added later.
    extra_spectra.push_back({std::move(group), SpectralValues(rows_ * channels.size(), 0.0)});
    return extra_spectra.back().values;
}

std::vector<ColumnKey> FrameTable::column_keys() const {
    std::vector<ColumnKey> keys;
    keys.reserve(auxiliary.size() + channels.size() * (1 + extra_spectra.size()));
    // Runs one step past the last column so that a block at spectral_position == auxiliary.size()
    // is still emitted. For columns a, b, c and spectral_position 1, the order is a, the first
    // block's channels, each extra block's channels, then b and c.
    for (std::size_t i = 0; i <= auxiliary.size(); ++i) {
        if (i == spectral_position) {
            for (const auto& channel : channels)
                keys.push_back({spectral_group, channel});
            for (const auto& block : extra_spectra)
                for (const auto& channel : channels)
                    keys.push_back({block.group, channel});
        }
        if (i < auxiliary.size())
            keys.push_back({auxiliary[i].key, {}});
    }
    return keys;
}

// Each index must be below rows(). Indices may repeat or come in any order, and the result has
// exactly rows.size() rows.
FrameTable FrameTable::select_rows(std::span<const std::size_t> rows) const {
    FrameTable out;
    out.spectral_position = spectral_position;
    out.spectral_group = spectral_group;
    out.channels = channels;
    out.integer_counts = integer_counts;
    out.rows_ = rows.size();
    for (const auto& column : auxiliary) {
        AuxColumn copy{column.key, column.type, {}, {}, {}};
        for (const std::size_t r : rows) {
            if (column.type == ColumnType::Double)
                copy.doubles.push_back(column.doubles[r]);
            else if (column.type == ColumnType::Text)
                copy.texts.push_back(column.texts[r]);
            else
                copy.ints.push_back(column.ints[r]);
        }
        out.auxiliary.push_back(std::move(copy));
    }
    const std::size_t n = channels.size();
    // Copies the r-th run of n values from a row-major block; with n = 4, row 2 is values 8 to 11.
    const auto copy_rows = [&](const SpectralValues& from, SpectralValues& to) {
        to.reserve(rows.size() * n);
        for (const std::size_t r : rows)
            to.insert(to.end(), from.begin() + static_cast<long>(r * n),
                      from.begin() + static_cast<long>((r + 1) * n));
    };
    copy_rows(spectra, out.spectra);
    // Each target block is created with the source group before it is filled, so extra blocks keep
    // their source order.
    for (const auto& block : extra_spectra)
        copy_rows(block.values,
                  out.extra_spectra.emplace_back(SpectralBlock{block.group, {}}).values);
    return out;
}

std::size_t FrameTable::append_row() {
    for (auto& column : auxiliary)
        column.resize(rows_ + 1);
    spectra.resize(spectra.size() + channels.size(), 0.0);
    for (auto& block : extra_spectra)
        block.values.resize(block.values.size() + channels.size(), 0.0);
    // Returns the row count from before the call, which is the index of the new row.
    return rows_++;
}

void FrameTable::truncate(std::size_t rows) {
    // Clamped so that truncate never adds rows; resize is the call that can grow.
    rows = std::min(rows, rows_);
    for (auto& column : auxiliary)
        column.resize(rows);
    spectra.resize(rows * channels.size());
    for (auto& block : extra_spectra)
        block.values.resize(rows * channels.size());
    rows_ = rows;
}

// Unlike truncate, this can grow: new cells are zero in the blocks and take each type's default in
// the columns.
void FrameTable::resize(std::size_t rows) {
    for (auto& column : auxiliary)
        column.resize(rows);
    spectra.resize(rows * channels.size(), 0.0);
    for (auto& block : extra_spectra)
        block.values.resize(rows * channels.size(), 0.0);
    rows_ = rows;
}

// Only capacity changes here; rows() and all contents stay the same.
void FrameTable::reserve(std::size_t rows) {
    for (auto& column : auxiliary) {
        if (column.type == ColumnType::Double)
            column.doubles.reserve(rows);
        else if (column.type == ColumnType::Text)
            column.texts.reserve(rows);
        else
            column.ints.reserve(rows);
    }
    spectra.reserve(rows * channels.size());
    for (auto& block : extra_spectra)
        block.values.reserve(rows * channels.size());
}

FrameTable* FrameTables::find(std::string_view key) {
    for (auto& [name, table] : items_)
        if (name == key)
            return &table;
    return nullptr;
}

const FrameTable* FrameTables::find(std::string_view key) const {
    for (const auto& [name, table] : items_)
        if (name == key)
            return &table;
    return nullptr;
}

// A missing key is appended at the end, keeping first-insertion order. Growing items_ can
// invalidate pointers and references from earlier find or operator[] calls.
FrameTable& FrameTables::operator[](std::string_view key) {
    if (FrameTable* table = find(key))
        return *table;
    items_.emplace_back(std::string(key), FrameTable{});
    return items_.back().second;
}

} // namespace corvex
