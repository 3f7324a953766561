#pragma once
// A save the setup dialog refuses: the operator is told `what()` (and `details()` behind the
// box's details button) and the dialog stays open with its input.
#include <stdexcept>
#include <string>

namespace selkora {

class SetupRefused : public std::runtime_error {
public:
    explicit SetupRefused(const std::string& message, std::string details = {})
        : std::runtime_error(message), details_(std::move(details)) {}
    const std::string& details() const { return details_; }

private:
    std::string details_;
};

} // namespace selkora
