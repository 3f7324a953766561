#pragma once
// The setup rules of module "dataq": channels from their check boxes and name fields, optional
// equation variables checked as the driver will compile them.
#include "app/setup/module_rules.h"

namespace selkora {

ModuleRules dataq_rules();

} // namespace selkora
