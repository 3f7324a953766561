#pragma once
// The setup rules of module "nmea": the variable checks, with text fields allowed.
#include "app/setup/module_rules.h"

namespace selkora {

ModuleRules nmea_rules();

} // namespace selkora
