/*
 * Maps module names to their setup rules. The table is built on first use, and add_module_rules
 * can extend it or replace entries at run time. An unknown module gets a static set of empty
 * hooks, so callers must test each hook before calling it.
 */
#include "app/setup/module_rules.h"

#include "app/setup/acs_rules.h"
#include "app/setup/corvex_rules.h"
#include "app/setup/dataq_rules.h"
#include "app/setup/generic_rules.h"
#include "app/setup/hydroscat_rules.h"
#include "app/setup/hyperbb_rules.h"
#include "app/setup/lisst_rules.h"
#include "app/setup/meridane_rules.h"
#include "app/setup/nmea_rules.h"
#include "app/setup/ontrak_rules.h"

#include <map>

namespace selkora {
namespace {

// One line per module with rules of its own.
std::map<std::string, ModuleRules>& table() {
    static std::map<std::string, ModuleRules> rules{
        {"acs", acs_rules()},
        {"corvex", corvex_rules()},
        {"dataq", dataq_rules()},
        {"generic", generic_rules()},
        {"meridane", meridane_rules()},
        {"hyperbb", hyperbb_rules()},
        {"hydroscat", hydroscat_rules()},
        {"ontrak", ontrak_rules()},
        {"lisst", lisst_rules()},
        {"nmea", nmea_rules()},
    };
    return rules;
}

} // namespace

const ModuleRules& module_rules(const std::string& module) {
    static const ModuleRules none;
    const auto found = table().find(module);
    // A returned reference into the table sees a later replacement for the same module, because
    // assignment replaces the stored value in place.
    return found == table().end() ? none : found->second;
}

void add_module_rules(const std::string& module, ModuleRules rules) {
    table()[module] = std::move(rules);
}

} // namespace selkora
