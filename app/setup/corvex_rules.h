#pragma once
// The setup rules of module "corvex": whole serial numbers for both heads, and a readable pixel
// registration or frame definition for each head that names one.
#include "app/setup/module_rules.h"

namespace selkora {

ModuleRules corvex_rules();

} // namespace selkora
