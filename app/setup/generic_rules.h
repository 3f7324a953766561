#pragma once
// The generic ASCII instrument: every key comes from its form; saving checks the variable lists
// and that at least one log is on.
#include "app/setup/module_rules.h"

namespace selkora {

ModuleRules generic_rules();

} // namespace selkora
