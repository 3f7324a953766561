#pragma once
// The options a profile takes: its subcommand declares them from the profile's table row
// (`ProfileOption`), the command line fills them, and the profile's factory reads each through
// an accessor, which names the option when its value is wrong.
#include "common/command_line.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::sim {

struct ProfileOption;

class ProfileOptions {
public:
    // Every value given for each option, by name and in order; a flag holds one empty text per
    // time it was given.
    using Given = std::map<std::string, std::vector<std::string>, std::less<>>;

    ProfileOptions(std::string profile, Given given);
    // Parses `arguments` against the options the profile declares (for tests and benchmarks);
    // throws cli::UsageError naming what is wrong.
    ProfileOptions(std::string profile, const std::vector<std::string>& arguments);

    // "--name VALUE": the last value given.
    std::optional<std::string> text(std::string_view name);
    std::string required_text(std::string_view name);
    // Every value of a repeated "--name VALUE".
    std::vector<std::string> texts(std::string_view name);
    std::uint64_t count(std::string_view name, std::uint64_t fallback);
    double number(std::string_view name, double fallback);
    // "--name" alone.
    bool flag(std::string_view name);
    // Throws cli::UsageError naming the first option given that the profile did not read.
    void finish() const;

private:
    std::string profile_;
    Given given_;
    std::vector<std::string> taken_;
};

// Declares a profile's options on its subcommand; what the command line gives goes to `given`.
void declare_profile_options(CLI::App& command, const std::vector<ProfileOption>& options,
                             ProfileOptions::Given& given);

} // namespace selkora::sim
