#pragma once
// Errors of the Corvex processing library beyond the shared kinds.
#include "common/errors.h"

namespace corvex {

// A file the operation needs is not there.
class FileNotFoundError : public selkora::IoError {
public:
    using selkora::IoError::IoError;
};

} // namespace corvex
