/*
 * Default handler: logs each warning under Corvex, keeping braces literal.
 */
#include "corvex/warnings.h"

#include "common/diag_log.h"

namespace corvex {

void log_warning(const std::string& message) {
    selkora::diag::get("Corvex")->warn("{}", message);
}

} // namespace corvex
