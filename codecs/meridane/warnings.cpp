/*
 * Hands a codec warning to the diagnostic log under the component Meridane.
 */
#include "codecs/meridane/warnings.h"

#include "common/diag_log.h"

namespace meridane {

void log_warning(const std::string& message) {
    selkora::diag::get("Meridane")->warn(message);
}

} // namespace meridane
