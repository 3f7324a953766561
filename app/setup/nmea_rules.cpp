#include "app/setup/nmea_rules.h"

#include "app/setup/variable_checks.h"

namespace selkora {

// Saved entries must load: the driver takes "str" fields and needs one format per variable.
ModuleRules nmea_rules() {
    ModuleRules rules;
    rules.save = [](QWidget&, Map& entry) {
        check_variables(entry, true);
        default_precision(entry);
    };
    return rules;
}

} // namespace selkora
