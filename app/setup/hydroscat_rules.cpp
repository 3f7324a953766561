/*
 * Save rule of the hydroscat module. The calibration file must be a regular file, and its serial
 * number is read from it. That serial is stored together with a fixed manufacturer and model.
 */
#include "app/setup/hydroscat_rules.h"

#include "app/setup/setup_refusal.h"
#include "codecs/hydroscat/calibration.h"
#include "common/errors.h"

#include <filesystem>

namespace selkora {
namespace {

void save(QWidget&, Map& entry) {
    const std::string path = entry.at("calibration_file").as_text();
    if (!std::filesystem::is_regular_file(path))
        throw SetupRefused("No such calibration file: " + path);
    std::optional<std::string> serial;
    try {
        // A file that reads without error but has no serial yields nullopt rather than throwing,
        // which is why the serial is checked separately below.
        serial = hydroscat::Calibration::read(path).serial();
    } catch (const std::exception& e) {
        throw SetupRefused("Invalid HydroScat calibration file.", e.what());
    }
    if (!serial)
        throw SetupRefused("Invalid HydroScat calibration file.",
                           "The section General holds no Serial.");
    entry["manufacturer"] = "HobiLabs";
    entry["model"] = "HydroScat";
    entry["serial_number"] = *serial;
}

} // namespace

ModuleRules hydroscat_rules() {
    ModuleRules rules;
    rules.save = save;
    return rules;
}

} // namespace selkora
