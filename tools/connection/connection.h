#pragma once
#include "common/value.h"
#include "instruments/instrument.h"

namespace selkora::tools {

// The named parameters the instrument's interface opens with: the stored `interfaces` value
// of the instrument (a settings map, or the plain port name older files hold), overridden by
// the command line's settings, in the form the entry's interface kind takes. Serial settings
// that neither gives come from `defaults` (the driver's, see serial_defaults).
Map open_parameters(const Map& entry, const Value* stored, const Map& overrides,
                    const Map& defaults = {});

// The driver's own serial baud rate, parity and time-out (an Apogee sensor needs its 0.1 s).
Map serial_defaults(const Instrument& instrument);

} // namespace selkora::tools
