#pragma once
// The codec's errors form one hierarchy so that callers can catch every codec failure at once.
#include <stdexcept>

namespace acs {

class ACSError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FrameLengthError : public ACSError {
public:
    using ACSError::ACSError;
};

class OutputWavelengthError : public ACSError {
public:
    using ACSError::ACSError;
};

class FrameTypeError : public ACSError {
public:
    using ACSError::ACSError;
};

class SerialNumberError : public ACSError {
public:
    using ACSError::ACSError;
};

} // namespace acs
