#pragma once
// Builds the frame table of one frame header from its definition, frame after frame, decoding
// each frame straight into its row.
#include "codecs/meridane/parser.h"
#include "codecs/meridane/values.h"
#include "corvex/frame_table.h"

#include <string_view>
#include <vector>

namespace corvex {

// True for a field that ends a frame rather than carrying a value.
bool is_terminator_field(const meridane::Parser& definition, std::size_t field);

class TableBuilder {
public:
    // Columns from `definition` in field order: auxiliary fields as (key, empty), core fields
    // as (group, channel number), terminators left out, ("EXTERNAL_TIMESTAMP", empty) last
    // when `with_timestamps`. The definition must outlive the builder.
    TableBuilder(const meridane::Parser& definition, bool with_timestamps);

    // A text frame: `fields` is what follows the header and its separator. The text must be
    // valid UTF-8, is trimmed of CR and LF at both ends and must split at "," into exactly
    // `frame_nfields` values of the definition's types. False, with no row added, otherwise.
    bool append_text(std::string_view fields);
    // A fixed-length frame, header included, unpacked with the definition's layout.
    bool append_binary(std::string_view frame);
    // Values already decoded, one per non-terminator field; ValueError when they do not fit.
    void append_values(const std::vector<meridane::RawValue>& values);
    // The recording time of the last row added.
    void set_last_time(TimeNs time);
    // Room for `rows` rows in all, so that appending them moves nothing.
    void reserve(std::size_t rows) { table_.reserve(rows); }

    std::size_t rows() const { return table_.rows(); }
    const FrameTable& table() const { return table_; }
    void drop_last() { table_.truncate(table_.rows() - 1); }
    FrameTable take() { return std::move(table_); }

private:
    // Where field i goes: an auxiliary column, a spectral channel, or nowhere.
    struct Slot {
        enum Kind { Column, Channel, Skip } kind = Skip;
        std::size_t index = 0;
    };

    bool store_text(std::size_t row, const Slot& slot, std::size_t field, std::string_view text);
    void store_number(std::size_t row, const Slot& slot, double value, bool integer);

    const meridane::Parser& definition_;
    FrameTable table_;
    std::vector<Slot> slots_;
    std::size_t value_fields_ = 0;
    bool with_timestamps_ = false;
    bool first_core_seen_ = false;
};

} // namespace corvex
