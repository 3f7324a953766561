#include "app/setup/generic_rules.h"

#include "app/setup/setup_refusal.h"
#include "app/setup/variable_checks.h"

namespace selkora {
namespace {

bool is_on(const Map& entry, std::string_view key) {
    const Value* value = entry.find(key);
    return value && value->is_bool() && value->as_bool();
}

// The driver requires one format per variable. A precision left empty on a new instrument
// would make an entry the driver refuses to load, so it gets "%s" per variable, which prints
// each value exactly as the log does without formats.
void default_precision(Map& entry) {
    if (entry.contains("variable_precision"))
        return;
    const Value* names = entry.find("variable_names");
    const std::size_t count = names && names->is_list() ? names->as_list().size() : 0;
    entry["variable_precision"] = List(count, Value("%s"));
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
