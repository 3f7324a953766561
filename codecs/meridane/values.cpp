#include "codecs/meridane/values.h"

#include "common/number_text.h"

#include <cmath>
#include <cstdio>

namespace meridane {
namespace {

std::string date_text(const CalendarDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string duration_text(Duration duration) {
    const double total = duration.count();
    const auto micros = static_cast<long long>(std::llround(std::fabs(total) * 1e6));
    const long long seconds = micros / 1000000;
    char text[48];
    int n = std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", total < 0 ? "-" : "",
                          seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (micros % 1000000 != 0)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%06lld",
                      micros % 1000000);
    return text;
}

std::string group_text(const std::vector<double>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += selkora::format_double(values[i]);
    }
    return text + "]";
}

} // namespace

// A linear scan returns the first entry with the key, or nullptr when none matches.
const FieldValue* ValueMap::find(std::string_view key) const {
    for (const auto& [name, value] : entries_)
        if (name == key)
            return &value;
    return nullptr;
}

std::string to_text(const FieldValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "None"; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return selkora::format_double(d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const std::vector<double>& v) const { return group_text(v); }
        std::string operator()(const CalendarDate& d) const { return date_text(d); }
        std::string operator()(Duration d) const { return duration_text(d); }
    };
    return std::visit(Visitor{}, value);
}

} // namespace meridane
