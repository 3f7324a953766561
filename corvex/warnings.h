#pragma once
// Data problems the processing library meets are warnings handed to a handler the caller
// chooses (a tool prints them, a test collects them); the work goes on.
#include "codecs/meridane/warnings.h"

#include <string>

namespace corvex {

using WarningHandler = meridane::WarningHandler;

// The default handler: a warning in the diagnostic log under the component "Corvex".
void log_warning(const std::string& message);

} // namespace corvex
