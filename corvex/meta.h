#pragma once
// The values a Corvex profile carries beside its tables: metadata (numbers, texts, UTC times),
// wavelength-indexed series and tables of products, each kept in insertion order.
#include "corvex/frame_table.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvex {

// A UTC time held apart from integers, so a metadata value says what it is.
struct DateTime {
    TimeNs ns = NAT;
    bool is_set() const { return ns != NAT; }
    bool operator==(const DateTime&) const = default;
};

// A metadata value: missing, an integer, a double, a text or a UTC time.
using MetaValue = std::variant<std::monostate, std::int64_t, double, std::string, DateTime>;

// Missing: no value, not-a-number or not-a-time.
bool is_missing(const MetaValue& value);
// The value as a double: not-a-number when missing, a text or a time.
double meta_number(const MetaValue& value);
// The time, not-a-time unless the value is one.
TimeNs meta_time(const MetaValue& value);

// A map that keeps its keys in insertion order.
template <typename V> class OrderedMap {
public:
    using Item = std::pair<std::string, V>;

    const V* find(std::string_view key) const {
        const auto it = std::find_if(items_.begin(), items_.end(),
                                     [&](const Item& item) { return item.first == key; });
        return it == items_.end() ? nullptr : &it->second;
    }
    V* find(std::string_view key) { return const_cast<V*>(std::as_const(*this).find(key)); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value under `key`, appended empty when absent.
    V& operator[](std::string_view key) {
        if (V* value = find(key))
            return *value;
        items_.emplace_back(std::string(key), V{});
        return items_.back().second;
    }
    bool erase(std::string_view key) {
        const auto it = std::find_if(items_.begin(), items_.end(),
                                     [&](const Item& item) { return item.first == key; });
        if (it == items_.end())
            return false;
        items_.erase(it);
        return true;
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<Item> items_;
};

using Meta = OrderedMap<MetaValue>;

// Values indexed by wavelength (nm).
struct Series {
    std::vector<double> wavelength;
    std::vector<double> values;
    bool operator==(const Series&) const = default;
};

// Columns of values indexed by wavelength (nm), one per product.
struct WavelengthTable {
    std::vector<double> wavelength;
    OrderedMap<std::vector<double>> columns;
    bool empty() const { return wavelength.empty() && columns.empty(); }
    bool operator==(const WavelengthTable&) const = default;
};

using AncValue = std::variant<MetaValue, Series>;
using AltValue = std::variant<MetaValue, WavelengthTable>;
using StepValue = std::variant<MetaValue, Series, WavelengthTable>;

} // namespace corvex
