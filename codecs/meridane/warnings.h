#pragma once
// Data problems found while reading definitions or frames are warnings, not errors: the codec
// hands them to a handler chosen by the caller (a tool prints them, a test collects them) and
// goes on.
#include <functional>
#include <string>

namespace meridane {

using WarningHandler = std::function<void(const std::string& message)>;

// The default handler: a warning in the diagnostic log under the component "Meridane".
void log_warning(const std::string& message);

} // namespace meridane
