/*
 * Collects a profile's command-line options into a map from name to values and hands them out
 * through typed accessors. declare_profile_options registers each ProfileOption on a CLI11 command
 * so that every occurrence appends to a Given map. Each accessor records the name it reads in
 * taken_. finish, called after the factory has read everything it wants, rejects any given option
 * that no accessor asked for. text yields the last value given, and count and number parse it,
 * naming the option when it is bad.
 */
#include "profile_options.h"

#include "profile.h"

#include <algorithm>

namespace selkora::sim {

void declare_profile_options(CLI::App& command, const std::vector<ProfileOption>& options,
                             ProfileOptions::Given& given) {
    for (const ProfileOption& option : options) {
        const std::string name(option.name);
        CLI::Option* declared = nullptr;
        if (option.value_name.empty()) {
            // A flag stores one empty text per occurrence, so flag() reports it whether it was
            // given once or several times.
            declared = command.add_flag_function(
                name, [&given, name](std::int64_t) { given[name].emplace_back(); },
                std::string(option.description));
        } else {
            // TakeAll keeps every occurrence instead of only one, so texts() can return repeated
            // values such as several --cal paths.
            declared =
                command
                    .add_option_function<std::string>(
                        name,
                        [&given, name](const std::string& value) { given[name].push_back(value); },
                        std::string(option.description))
                    ->type_name(std::string(option.value_name))
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
        // Runs the callback as each occurrence is parsed, so values land in `given` in
        // command-line order.
        declared->trigger_on_parse();
        if (option.required)
            declared->required();
    }
}

ProfileOptions::ProfileOptions(std::string profile, Given given)
    : profile_(std::move(profile)), given_(std::move(given)) {}

ProfileOptions::ProfileOptions(std::string profile, const std::vector<std::string>& arguments)
    : profile_(std::move(profile)) {
    CLI::App command(profile_, profile_);
    declare_profile_options(command, profiles().at(profile_).options, given_);
    // CLI11 consumes a vector of arguments from its back, so they are reversed to be read in the
    // order given; no program name is expected at the front.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        command.parse(reversed);
    } catch (const CLI::Error& error) {
        throw cli::UsageError(profile_ + ": " + error.what());
    }
}

std::vector<std::string> ProfileOptions::texts(std::string_view name) {
    // Names are recorded even when absent; finish only checks names that were given, so reading an
    // absent option is harmless.
    taken_.emplace_back(name);
    const auto found = given_.find(name);
    return found == given_.end() ? std::vector<std::string>() : found->second;
}

std::optional<std::string> ProfileOptions::text(std::string_view name) {
    auto values = texts(name);
    if (values.empty())
        return std::nullopt;
    // The last occurrence wins: "--dark-every 5 --dark-every 7" reads as "7".
    return values.back();
}

std::string ProfileOptions::required_text(std::string_view name) {
    auto value = text(name);
    if (!value)
        throw cli::UsageError(std::string(name) + " is required");
    return *value;
}

std::uint64_t ProfileOptions::count(std::string_view name, std::uint64_t fallback) {
    const auto value = text(name);
    if (!value)
        return fallback;
    const std::int64_t n = cli::detail::whole_number(std::string(name), *value);
    // whole_number yields a signed value, so "-3" gets past it and is rejected here with the
    // option named.
    if (n < 0)
        throw cli::UsageError(std::string(name) + " takes a whole number of at least 0, not '" +
                              *value + "'");
    return static_cast<std::uint64_t>(n);
}

double ProfileOptions::number(std::string_view name, double fallback) {
    const auto value = text(name);
    return value ? cli::detail::number(std::string(name), *value) : fallback;
}

bool ProfileOptions::flag(std::string_view name) {
    return !texts(name).empty();
}

void ProfileOptions::finish() const {
    // Given is a std::map, so "first" means first by name, not first on the command line.
    for (const auto& [name, values] : given_)
        if (std::find(taken_.begin(), taken_.end(), name) == taken_.end())
            throw cli::UsageError(profile_ + ": unknown option " + name);
}

} // namespace selkora::sim
