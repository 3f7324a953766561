#pragma once
// The setup rules of module "ontrak": the ADU model decides which relays, flowmeters and analog
// inputs the form offers; relays, counters and analog channels are saved from the form's own
// controls.
#include "app/setup/module_rules.h"

class QWidget;

namespace selkora {

ModuleRules ontrak_rules();

// Enables the form's groups and relays for the chosen model. ValueError
// "Model %s not supported." for a model outside the ADU table.
void apply_adu_model_rules(QWidget& dialog);

} // namespace selkora
