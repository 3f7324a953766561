#pragma once
// The checks on an entry's variable lists before it is saved (generic and DATAQ forms): the
// parser and the products log need one name, unit, column, type and format per variable.
#include "common/value.h"

namespace selkora {

// Throws SetupRefused with the operator's message at the first list that is inconsistent, the
// first type that is neither "int" nor "float" (nor "str" with `text_allowed`, as the NMEA driver
// takes), or the first format that cannot format one number. An entry without variable keys
// passes.
void check_variables(const Map& entry, bool text_allowed = false);

// The driver requires one format per variable. A precision left empty on a new instrument
// would make an entry the driver refuses to load, so it gets "%s" per variable, which prints
// each value exactly as the log does without formats.
void default_precision(Map& entry);

} // namespace selkora
