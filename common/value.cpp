/*
 * Map is a vector of key/value pairs searched linearly, so it keeps insertion order and a lookup
 * takes time in proportion to its size. operator[] appends a null Value for an unknown key.
 * Value's typed accessors go through get_as, which throws a ValueError naming the expected kind,
 * and to_text prints nested values recursively through a visitor.
 */
#include "common/value.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <algorithm>

namespace selkora {

// Assignment goes through operator[], so a repeated key keeps its first position but takes the
// last value: {{"a", 1}, {"a", 2}} gives one item, a: 2.
Map::Map(std::initializer_list<Item> items) {
    for (const auto& item : items)
        (*this)[item.first] = item.second;
}

const Value* Map::find(std::string_view key) const {
    for (const auto& item : items_)
        if (item.first == key)
            return &item.second;
    return nullptr;
}

Value* Map::find(std::string_view key) {
    for (auto& item : items_)
        if (item.first == key)
            return &item.second;
    return nullptr;
}

const Value& Map::at(std::string_view key) const {
    if (const Value* v = find(key))
        return *v;
    throw ValueError("Missing field " + std::string(key));
}

Value& Map::operator[](std::string_view key) {
    if (Value* v = find(key))
        return *v;
    // The returned reference stays valid only until the next insertion, which may reallocate the
    // vector.
    items_.emplace_back(std::string(key), Value());
    return items_.back().second;
}

bool Map::erase(std::string_view key) {
    const auto it = std::find_if(items_.begin(), items_.end(),
                                 [key](const Item& item) { return item.first == key; });
    if (it == items_.end())
        return false;
    items_.erase(it);
    return true;
}

// Order matters: two maps with the same items in a different order compare unequal.
bool Map::operator==(const Map& other) const { return items_ == other.items_; }

namespace {

template <typename T> const T& get_as(const Value::Variant& v, const char* kind) {
    if (const T* p = std::get_if<T>(&v))
        return *p;
    throw ValueError(std::string("Expected ") + kind);
}

} // namespace

bool Value::as_bool() const { return get_as<bool>(v_, "a boolean"); }
std::int64_t Value::as_int() const { return get_as<std::int64_t>(v_, "an integer"); }
// Only an int widens; a bool is still rejected with "Expected a number".
double Value::as_double() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_))
        return static_cast<double>(*i);
    return get_as<double>(v_, "a number");
}
const std::string& Value::as_text() const { return get_as<std::string>(v_, "a text"); }
const Bytes& Value::as_bytes() const { return get_as<Bytes>(v_, "a byte string"); }
const List& Value::as_list() const { return get_as<List>(v_, "a list"); }
// The non-const overloads reuse the const check and then cast constness away, which is sound
// because *this is not const here.
List& Value::as_list() { return const_cast<List&>(std::as_const(*this).as_list()); }
const Map& Value::as_map() const { return get_as<Map>(v_, "a map"); }
Map& Value::as_map() { return const_cast<Map&>(std::as_const(*this).as_map()); }

std::string Value::to_text() const {
    struct Printer {
        std::string operator()(std::monostate) const { return "None"; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return format_double(d); }
        std::string operator()(const std::string& s) const { return s; }
        // Bytes are printed as their raw content, with no escaping.
        std::string operator()(const Bytes& b) const { return b.data; }
        std::string operator()(const List& l) const {
            std::string text = "[";
            for (std::size_t i = 0; i < l.size(); ++i)
                text += (i ? ", " : "") + l[i].to_text();
            return text + "]";
        }
        std::string operator()(const Map& m) const {
            std::string text = "{";
            bool first = true;
            for (const auto& [key, value] : m) {
                text += (first ? "" : ", ") + key + ": " + value.to_text();
                first = false;
            }
            return text + "}";
        }
    };
    return std::visit(Printer{}, v_);
}

// Throws from as_list when the value is not a list, or from as_text at the first element that is
// not text.
std::vector<std::string> to_text_list(const Value& list) {
    std::vector<std::string> out;
    for (const auto& v : list.as_list())
        out.push_back(v.as_text());
    return out;
}

std::vector<std::int64_t> to_int_list(const Value& list) {
    std::vector<std::int64_t> out;
    for (const auto& v : list.as_list())
        out.push_back(v.as_int());
    return out;
}

} // namespace selkora
