#include "app/setup/hyperbb_rules.h"

#include "app/setup/setup_refusal.h"
#include "codecs/hyperbb/parser.h"

namespace selkora {
namespace {

// Saved entries are set up at the next start; one that cannot be would end that start.
void save(QWidget&, Map& entry) {
    try {
        const Value* format = entry.find("data_format");
        hyperbb::HyperBBParser(entry.at("plaque_file").as_text(),
                               entry.at("temperature_file").as_text(),
                               format ? format->as_text() : "advanced");
    } catch (const std::exception& e) {
        throw SetupRefused("Unable to parse hyperbb plaque or temperature file.", e.what());
    }
}

} // namespace

ModuleRules hyperbb_rules() {
    ModuleRules rules;
    rules.save = save;
    return rules;
}

} // namespace selkora
