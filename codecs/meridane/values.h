#pragma once
// What decoding and calibration produce: raw field values, physical values and the ordered map
// of one frame's values.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace meridane {

// One field as decoded from a frame: an integer, a number, or text (bytes of text fields before
// they are read as numbers).
using RawValue = std::variant<std::int64_t, double, std::string>;

struct CalendarDate {
    int year = 1;
    int month = 1;
    int day = 1;
    bool operator==(const CalendarDate&) const = default;
};

using Duration = std::chrono::duration<double>;

// One calibrated value. monostate is "nothing" (fit type NONE); a vector holds a core or
// unusable group.
using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                std::vector<double>, CalendarDate, Duration>;

// Field key (or group name) to value, in field order with the core group first.
class ValueMap {
public:
    using Entry = std::pair<std::string, FieldValue>;

    void add(std::string key, FieldValue value) {
        entries_.emplace_back(std::move(key), std::move(value));
    }
    const FieldValue* find(std::string_view key) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

// Outcome of the terminator and checksum checks of one frame.
enum class Validity { NotChecked, Valid, Invalid };

// The text a products file shows for a value: integers in decimal, numbers in shortest
// round-trip form, booleans as True/False, nothing as None, dates as YYYY-MM-DD, durations as
// H:MM:SS[.ffffff], groups as [a, b, ...].
std::string to_text(const FieldValue& value);

// A raw value as a double; nullopt for text. Inline: calibration calls it once per channel.
inline std::optional<double> raw_number(const RawValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    return std::nullopt;
}

} // namespace meridane
