#pragma once
// The setup rules of module "hydroscat": manufacturer, model and serial number come with the
// calibration file.
#include "app/setup/module_rules.h"

namespace selkora {

ModuleRules hydroscat_rules();

} // namespace selkora
