#pragma once
// The errors of the LISST codec. Not ValueErrors: the reader loop logs their own message for a
// packet it counts as corrupted.
#include <stdexcept>

namespace lisst {

class LISSTError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A block that is not 40 integers between braces.
class UnexpectedPacket : public LISSTError {
public:
    using LISSTError::LISSTError;
};

// Housekeeping that is not 8 words.
class UnexpectedAuxiliaries : public LISSTError {
public:
    using LISSTError::LISSTError;
};

} // namespace lisst
