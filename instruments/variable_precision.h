#pragma once
// The rule on an entry's `variable_precision`: one printf-style format per variable, each able
// to format one number. The drivers' setup applies it before any file opens, and the setup
// dialog applies the same rule, so an entry written by hand is refused the way a form is.
#include "common/value.h"

namespace selkora {

// ValueError naming the first variable whose format cannot format one number (no conversion,
// an unsupported one, more than one, or a field too wide). An entry without the key passes, and
// so does a list of one empty text, which stands for "no formats".
void check_variable_precision(const Map& entry);

} // namespace selkora
