#pragma once
// The error kinds every component raises and catches. Message texts are the program's own.
#include <stdexcept>
#include <string>
#include <utility>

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

// A calibration that cannot be made from its inputs: `source` names the file or folder
// concerned, `message` says why; the text is the message.
class CalibrationError : public std::runtime_error {
public:
    CalibrationError(std::string source_path, std::string message_text)
        : std::runtime_error(message_text), source(std::move(source_path)),
          message(std::move(message_text)) {}

    std::string source;
    std::string message;
};

} // namespace selkora
