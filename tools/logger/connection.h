#pragma once
#include "common/value.h"

namespace selkora::logger {

// The named parameters the instrument's interface opens with: the stored `interfaces` value
// of the instrument (a settings map, or the plain port name older files hold), overridden by
// the command line's settings, in the form the entry's interface kind takes.
Map open_parameters(const Map& entry, const Value* stored, const Map& overrides);

} // namespace selkora::logger
