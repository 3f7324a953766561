#pragma once
// The checks on an entry's variable lists before it is saved (generic and DATAQ forms): the
// parser and the products log need one name, unit, column, type and format per variable.
#include "common/value.h"

namespace selkora {

// Throws SetupRefused with the operator's message at the first list that is inconsistent, the
// first type that is neither "int" nor "float", or the first format that cannot format one
// number. An entry without variable keys passes.
void check_variables(const Map& entry);

} // namespace selkora
