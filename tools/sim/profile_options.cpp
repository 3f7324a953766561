#include "profile_options.h"

#include <stdexcept>

namespace selkora::sim {

ProfileOptions::ProfileOptions(std::string profile, std::vector<std::string> arguments)
    : profile_(std::move(profile)), arguments_(std::move(arguments)),
      taken_(arguments_.size(), false) {}

void ProfileOptions::refuse(const std::string& why) const {
    throw std::invalid_argument(profile_ + ": " + why);
}

std::vector<std::string> ProfileOptions::texts(std::string_view name) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (taken_[i] || arguments_[i] != name)
            continue;
        if (i + 1 >= arguments_.size())
            refuse(std::string(name) + " needs a value");
        taken_[i] = taken_[i + 1] = true;
        values.push_back(arguments_[++i]);
    }
    return values;
}

std::optional<std::string> ProfileOptions::text(std::string_view name) {
    auto values = texts(name);
    if (values.empty())
        return std::nullopt;
    return values.back();
}

std::string ProfileOptions::required_text(std::string_view name) {
    auto value = text(name);
    if (!value)
        refuse(std::string(name) + " is required");
    return *value;
}

std::uint64_t ProfileOptions::count(std::string_view name, std::uint64_t fallback) {
    const auto value = text(name);
    if (!value)
        return fallback;
    try {
        std::size_t used = 0;
        const auto n = std::stoull(*value, &used);
        if (used == value->size() && value->front() != '-')
            return n;
    } catch (const std::exception&) {
    }
    refuse(std::string(name) + " takes a whole number, not " + *value);
}

double ProfileOptions::number(std::string_view name, double fallback) {
    const auto value = text(name);
    if (!value)
        return fallback;
    try {
        std::size_t used = 0;
        const double x = std::stod(*value, &used);
        if (used == value->size())
            return x;
    } catch (const std::exception&) {
    }
    refuse(std::string(name) + " takes a number, not " + *value);
}

bool ProfileOptions::flag(std::string_view name) {
    bool found = false;
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (!taken_[i] && arguments_[i] == name) {
            taken_[i] = true;
            found = true;
        }
    }
    return found;
}

void ProfileOptions::finish() const {
    for (std::size_t i = 0; i < arguments_.size(); ++i)
        if (!taken_[i])
            refuse("unknown option " + arguments_[i]);
}

} // namespace selkora::sim
