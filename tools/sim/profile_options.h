#pragma once
// The options a profile takes: the arguments the simulator itself did not recognise. Each
// accessor takes its option; `finish` refuses whatever no accessor took.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::sim {

class ProfileOptions {
public:
    ProfileOptions(std::string profile, std::vector<std::string> arguments);

    // "--name VALUE": the last value given.
    std::optional<std::string> text(std::string_view name);
    std::string required_text(std::string_view name);
    // Every value of a repeated "--name VALUE".
    std::vector<std::string> texts(std::string_view name);
    std::uint64_t count(std::string_view name, std::uint64_t fallback);
    double number(std::string_view name, double fallback);
    // "--name" alone.
    bool flag(std::string_view name);
    // Throws std::invalid_argument (a wrong command line) naming the first option no accessor
    // took; the accessors throw it for a missing or malformed value.
    void finish() const;

private:
    [[noreturn]] void refuse(const std::string& why) const;

    std::string profile_;
    std::vector<std::string> arguments_;
    std::vector<bool> taken_;
};

} // namespace selkora::sim
