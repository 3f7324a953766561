#pragma once
// The codec's errors form one hierarchy so that callers can catch every codec failure at once.
#include <stdexcept>

namespace meridane {

class MeridaneInstrumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Frame-level problems: unknown header, wrong length.
class FrameError : public MeridaneInstrumentError {
public:
    using MeridaneInstrumentError::MeridaneInstrumentError;
};

class FrameHeaderNotFoundError : public FrameError {
public:
    using FrameError::FrameError;
};

class FrameLengthError : public FrameError {
public:
    using FrameError::FrameError;
};

// Definition or decoding problems.
class ParserError : public MeridaneInstrumentError {
public:
    using MeridaneInstrumentError::MeridaneInstrumentError;
};

class ParserDecodeError : public ParserError {
public:
    using ParserError::ParserError;
};

class ParserTypeError : public ParserError {
public:
    using ParserError::ParserError;
};

class ParserFitError : public ParserError {
public:
    using ParserError::ParserError;
};

// Malformed definition files and archives.
class CalibrationFileError : public MeridaneInstrumentError {
public:
    using MeridaneInstrumentError::MeridaneInstrumentError;
};

class CalibrationFileExtensionError : public CalibrationFileError {
public:
    using CalibrationFileError::CalibrationFileError;
};

class CalibrationFileEmptyError : public CalibrationFileError {
public:
    using CalibrationFileError::CalibrationFileError;
};

} // namespace meridane
