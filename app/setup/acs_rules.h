#pragma once
// The setup rules of module "acs": the model and serial number come from the device file.
#include "app/setup/module_rules.h"

namespace selkora {

ModuleRules acs_rules();

} // namespace selkora
