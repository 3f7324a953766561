#pragma once

#include <exception>
#include <string>

namespace KVSCommon {

// Brosnel's one exception type: every fatal problem travels to the top-level handler as this.
class KVSException : public std::exception {
public:
    explicit KVSException(std::string message) : message_(std::move(message)) {}
    ~KVSException() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace KVSCommon
