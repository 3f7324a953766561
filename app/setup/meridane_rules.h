#pragma once
// The setup rules of module "meridane": the definition files (a list of .cal/.tdf files, or one
// .sip archive) and, for each definition, whether the sensor is immersed.
#include "app/setup/module_rules.h"

#include <QStringList>

namespace selkora {

ModuleRules meridane_rules();

// What choosing files in the form does: one .sip lists its definition members, several
// .cal/.tdf files list themselves, each with an unticked immersed box; a .sip among several
// files is refused with a notification and changes nothing.
void use_definition_files(QWidget& dialog, const QStringList& chosen);

} // namespace selkora
