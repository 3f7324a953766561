#pragma once
// The setup rules of module "hyperbb": an entry is saved only when its calibration files and
// data format make a working parser.
#include "app/setup/module_rules.h"

namespace selkora {

ModuleRules hyperbb_rules();

} // namespace selkora
