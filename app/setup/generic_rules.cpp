/*
 * Save rule of the generic module: the variable lists are checked, at least one of log_raw and
 * log_products must be true, and default precisions are then filled in.
 */
#include "app/setup/generic_rules.h"

#include "app/setup/setup_refusal.h"
#include "app/setup/variable_checks.h"

namespace selkora {
namespace {

bool is_on(const Map& entry, std::string_view key) {
    const Value* value = entry.find(key);
    // A missing or non-boolean value counts as off.
    return value && value->is_bool() && value->as_bool();
}

void save(QWidget&, Map& entry) {
    check_variables(entry);
    if (!is_on(entry, "log_raw") && !is_on(entry, "log_products"))
        throw SetupRefused("Invalid logger configuration. At least one logger must be ON (to "
                           "either log raw or parsed data).");
    default_precision(entry);
}

} // namespace

ModuleRules generic_rules() {
    ModuleRules rules;
    rules.save = save;
    return rules;
}

} // namespace selkora
