#pragma once
// What a module adds to the shared setup dialogs. Every form field maps to its key by object
// name alone (form_fields.h); a module whose form needs more (derived keys, checks, controls
// outside the naming scheme) provides these hooks, all optional, and lists them in the table of
// module_rules.cpp. The dialogs never name a module.
#include "common/value.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace selkora {

// A required field left empty: the key it would set and the name the operator is shown.
struct MissingField {
    std::string key;
    std::string display_name;
};

struct ModuleRules {
    // Connects the module's own controls; run by both dialogs once the form is loaded. `dialog`
    // holds the form's controls and is the parent for any box or chooser.
    std::function<void(QWidget& dialog)> connect;
    // Update dialog: fills the controls that the shared mapping cannot from `entry`, after it
    // ran. May tidy `entry`; throws (ValueError) when the entry is damaged.
    std::function<void(QWidget& dialog, Map& entry)> fill;
    // Saving: edits the list of empty required fields, giving a key a default in `entry` and
    // dropping it, or adding a requirement of the module's own.
    std::function<void(QWidget& dialog, Map& entry, std::vector<MissingField>& missing)>
        review_missing;
    // Saving, once every field is read and none is missing: checks and derived keys. Throws
    // SetupRefused to stop the save with the operator's message.
    std::function<void(QWidget& dialog, Map& entry)> save;
};

// The rules of `module`; hooks left empty when it has none.
const ModuleRules& module_rules(const std::string& module);

// Adds or replaces the rules of `module` (a module built outside the table, or a test's probe).
void add_module_rules(const std::string& module, ModuleRules rules);

} // namespace selkora
