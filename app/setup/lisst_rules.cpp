/*
 * Save rule of the lisst module. A parser must build from the four maker files, and its serial
 * number is stored together with a fixed manufacturer and model. log_raw and log_products default
 * to true when the entry lacks them.
 */
#include "app/setup/lisst_rules.h"

#include "app/setup/setup_refusal.h"
#include "codecs/lisst/lisst_parser.h"
#include "common/diag_log.h"

namespace selkora {
namespace {

void save(QWidget&, Map& entry) {
    entry["manufacturer"] = "Sequoia";
    entry["model"] = "LISST100X";
    try {
        const lisst::LISSTParser parser(
            entry.at("device_file").as_text(), entry.at("ini_file").as_text(),
            entry.at("dcal_file").as_text(), entry.at("zsc_file").as_text());
        entry["serial_number"] = std::to_string(parser.serial_number);
    } catch (const std::exception& e) {
        // The parser's message goes to the GUI log as well as into the refusal's details.
        diag::get("GUI")->error("{}", e.what());
        throw SetupRefused("Unable to parse lisst device, ini, dcal, or zsc file.", e.what());
    }
    // Keys already in the entry are left alone, including ones that are false.
    for (const char* key : {"log_raw", "log_products"})
        if (!entry.contains(key))
            entry[key] = true;
}

} // namespace

ModuleRules lisst_rules() {
    ModuleRules rules;
    rules.save = save;
    return rules;
}

} // namespace selkora
