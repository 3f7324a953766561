#pragma once
// Value: what configuration entries, decoded records and products rows are made of.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace selkora {

class Value;

// A byte string, kept apart from text so that it is stored and compared as bytes.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

using List = std::vector<Value>;

// A map that keeps its keys in insertion order, as JSON objects are read and written.
class Map {
public:
    using Item = std::pair<std::string, Value>;

    Map() = default;
    Map(std::initializer_list<Item> items);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The value under `key`; ValueError "Missing field <key>" when absent.
    const Value& at(std::string_view key) const;
    // The value under `key`, appended as null when absent.
    Value& operator[](std::string_view key);
    bool erase(std::string_view key);

    // Defined below Value: the item type must be complete first.
    std::size_t size() const;
    bool empty() const;
    std::vector<Item>::const_iterator begin() const;
    std::vector<Item>::const_iterator end() const;
    std::vector<Item>::iterator begin();
    std::vector<Item>::iterator end();

    bool operator==(const Map& other) const;

private:
    std::vector<Item> items_;
};

class Value {
public:
    using Variant =
        std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, List, Map>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(long i) : v_(std::int64_t{i}) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(std::int64_t{i}) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Bytes b) : v_(std::move(b)) {}
    Value(List l) : v_(std::move(l)) {}
    Value(Map m) : v_(std::move(m)) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
    bool is_bool() const { return std::holds_alternative<bool>(v_); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(v_); }
    bool is_double() const { return std::holds_alternative<double>(v_); }
    bool is_number() const { return is_int() || is_double(); }
    bool is_text() const { return std::holds_alternative<std::string>(v_); }
    bool is_bytes() const { return std::holds_alternative<Bytes>(v_); }
    bool is_list() const { return std::holds_alternative<List>(v_); }
    bool is_map() const { return std::holds_alternative<Map>(v_); }

    // Typed access; a ValueError names the expected kind when the value is of another.
    bool as_bool() const;
    std::int64_t as_int() const;
    double as_double() const; // ints widen to double
    const std::string& as_text() const;
    const Bytes& as_bytes() const;
    const List& as_list() const;
    List& as_list();
    const Map& as_map() const;
    Map& as_map();

    // Text of the value as a products record shows it: ints in decimal, doubles in shortest
    // round-trip form, booleans as True/False, text unchanged, null as None, lists as [a, b].
    std::string to_text() const;

    const Variant& variant() const { return v_; }
    bool operator==(const Value& other) const { return v_ == other.v_; }

private:
    Variant v_;
};

inline std::size_t Map::size() const { return items_.size(); }
inline bool Map::empty() const { return items_.empty(); }
inline std::vector<Map::Item>::const_iterator Map::begin() const { return items_.begin(); }
inline std::vector<Map::Item>::const_iterator Map::end() const { return items_.end(); }
inline std::vector<Map::Item>::iterator Map::begin() { return items_.begin(); }
inline std::vector<Map::Item>::iterator Map::end() { return items_.end(); }

// Convenience: a list of texts, ints or doubles from a Value list (ValueError on other kinds).
std::vector<std::string> to_text_list(const Value& list);
std::vector<std::int64_t> to_int_list(const Value& list);

} // namespace selkora
