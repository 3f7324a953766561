#pragma once
// The setup rules of module "lisst": the serial number comes from the maker's files.
#include "app/setup/module_rules.h"

namespace selkora {

ModuleRules lisst_rules();

} // namespace selkora
