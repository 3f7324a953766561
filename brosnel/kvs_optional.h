#pragma once

#include "kvs_exception.h"

#include <utility>

namespace KVSCommon {

// A value that may be absent; reading an absent value is a fatal error, not undefined behaviour.
template <typename T> class KVSOptional {
public:
    KVSOptional() = default;
    explicit KVSOptional(T value) : has_value_(true), value_(std::move(value)) {}

    bool has_value() const { return has_value_; }
    const T& value() const {
        if (!has_value_) {
            throw KVSException("KVSOptional::value  Has no value!");
        }
        return value_;
    }

private:
    bool has_value_ = false;
    T value_{};
};

} // namespace KVSCommon
