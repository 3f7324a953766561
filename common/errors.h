#pragma once
// The error kinds every component raises and catches. Message texts are the program's own.
#include <stdexcept>
#include <string>

namespace selkora {

// A configuration or data value that cannot be used.
class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A position (field, column, element) that does not exist.
class IndexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file, device or socket operation that failed.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The I/O error raised by the communication interfaces; handlers treat it as any IoError.
class InterfaceException : public IoError {
public:
    using IoError::IoError;
};

// An operation that a kind does not provide.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace selkora
