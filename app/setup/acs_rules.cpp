/*
 * Gives the "acs" module a save step that fills the entry's manufacturer, model and serial number
 * from its device file and defaults its logging flags.
 */
#include "app/setup/acs_rules.h"

#include "app/setup/setup_refusal.h"
#include "codecs/acs/acs.h"
#include "common/diag_log.h"

namespace selkora {
namespace {

// The manufacturer is written before parsing, so it remains in the entry even when the save is
// refused. Any parse failure is logged, then turned into SetupRefused.
void save(QWidget&, Map& entry) {
    entry["manufacturer"] = "WetLabs";
    try {
        const auto [model, serial_number] =
            acs::acs_model_and_serial(entry.at("device_file").as_text());
        entry["model"] = model;
        entry["serial_number"] = serial_number;
    } catch (const std::exception& e) {
        diag::get("GUI")->error("{}", e.what());
        throw SetupRefused("Unable to parse acs device file.");
    }
    // Only absent flags are set to true, so an operator's false survives a later save.
    for (const char* key : {"log_raw", "log_products"})
        if (!entry.contains(key))
            entry[key] = true;
}

} // namespace

ModuleRules acs_rules() {
    ModuleRules rules;
    rules.save = save;
    return rules;
}

} // namespace selkora
